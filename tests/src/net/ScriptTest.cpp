/*
 * Drives the network classes from Lua, as bound into a LuaEnv. The first test goes through a whole
 * connection with the demo server; the second calls the framing functions, switches and record
 * queue without a server conversation. The scripts keep `proto`, `socket` and `reply` as globals
 * so that later chunks, the polled conditions and TearDown can reach them. The asserts in Lua
 * check what a script sees, and the C++ side checks the captured deliveries and records.
 */
#include "tests/src/net/NetFixture.h"

#include <algorithm>

#include "lua/LuaEnv.h"
#include "lua/LuaError.h"
#include "tools/demo-server/DemoGameServer.h"

namespace qelt::test {
namespace {

// The network classes as game scripts reach them, against the demo server.
class ScriptTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        env.set("PORT", static_cast<int>(server.start()));
    }
    void TearDown() override {
        // The second test makes no global `proto`, hence the guard. The connection is closed
        // before the server stops.
        run("if proto then proto:Close(true) end");
        server.stop();
        NetFixture::TearDown();
    }

    // A Lua error, a failed assert included, becomes a test failure carrying its message, and the
    // test continues with the next step.
    void run(const char* script) {
        try {
            env.doString(script, "test");
        } catch (const lua::LuaError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The condition is a whole chunk that must return a boolean. It runs again on each poll, so
    // any calls in it are repeated too.
    bool until(const char* condition) {
        return eventually([&] { return env.evaluate<bool>(condition); });
    }

    DemoGameServer server{DemoServerOptions{"127.0.0.1", 0, std::chrono::milliseconds(20)}};
    lua::LuaEnv env;
};

TEST_F(ScriptTest, AScriptConnectsShakesHandsAndExchangesMessages) {
    // The doubled backslashes leave Lua its own decimal escapes: '\0\1\5' is the three-byte
    // heartbeat frame. Each assert repeats its condition as the message, so that a failure names
    // it.
    run("proto = ProtoLayer(1024, '\\0\\1\\5')\n"
        "proto:SetType(4)\n"
        "assert(proto.client.SocketNameType == 4 and proto._bufferSize == 1024, 'proto.client.SocketNameType "
        "== 4 and proto._bufferSize == 1024')\n"
        "assert(proto.client.client == nil, 'proto.client.client == nil')\n"
        "proto.client:Connect('127.0.0.1', PORT)");
    ASSERT_TRUE(until("return proto.client.connectback"));
    // Reading `client` twice must give equal objects for a script to compare sockets. Available is
    // 0 because the server has sent nothing before the DoConnect that ends this chunk.
    run("assert(proto.client.connectbackResult and proto.client.Connected, 'proto.client.connectbackResult "
        "and proto.client.Connected')\n"
        "socket = proto.client.client\n"
        "assert(socket ~= nil and socket == proto.client.client and socket.Connected and socket.Handle >= 0, "
        "'socket ~= nil and socket == proto.client.client and socket.Connected and socket.Handle >= 0')\n"
        "assert(socket.RemoteEndPoint:ToString() == '127.0.0.1:' .. PORT and socket.LocalEndPoint.port > 0, "
        "[=[socket.RemoteEndPoint:ToString() == '127.0.0.1:' .. PORT and socket.LocalEndPoint.port > 0]=])\n"
        "assert(socket.AddressFamily == AddressFamily.InterNetwork and socket.Available == 0, "
        "'socket.AddressFamily == AddressFamily.InterNetwork and socket.Available == 0')\n"
        "proto:DoConnect('\\0\\1\\2')");
    // The reply, an output parameter in C++, comes back as a second result in Lua. It is stored
    // only when the first result is 2, the sign that it is complete.
    ASSERT_TRUE(
        until("local ret, pack = proto:DoCheckConnectBack(nil)\n"
              "if ret == 2 then reply = pack end\n"
              "return ret == 2"));
    // Lua counts from 1, so byte(3) is the type and byte(4) the status. The length 6 covers the
    // type byte and the five letters of "hello". A missing argument and nil both return 0 and
    // leave the counter at 1.
    run("assert(#reply == 8 and reply:byte(3) == 2 and reply:byte(4) == 0, '#reply == 8 and reply:byte(3) == "
        "2 and reply:byte(4) == 0')\n"
        "assert(proto:SendBytes('\\0\\6\\3hello') == 1 and proto:SendBytes() == 0, "
        "[=[proto:SendBytes('\\0\\6\\3hello') == 1 and proto:SendBytes() == 0]=])\n"
        "assert(proto:SendBytes(nil) == 0 and proto.SendPackID == 1, 'proto:SendBytes(nil) == 0 and "
        "proto.SendPackID == 1')\n"
        "CProto.ListenTypes:Add(CProto.PType_Json)");
    ASSERT_TRUE(until("proto:ReceiveAll() return proto.RecvPackId >= 3"));

    // Compares a prefix, as the JSON text changes with every push: {4} matches any message of that
    // type. The tag 4 comes from SetType.
    auto delivered = [&](const char* listener, const Bytes& prefix) {
        for (const Delivery& d : deliveries)
            if (d.listener == listener && d.socketType == 4 && d.body.size() >= prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), d.body.begin()))
                return true;
        return false;
    };
    EXPECT_TRUE(delivered("toc", text(3, "echo:hello")));
    // The messages counted so far need not include one of type 4, so reading goes on until one
    // turns up.
    EXPECT_TRUE(eventually([&] {
        env.doString("proto:ReceiveAll()");
        return delivered("all", {4});
    }));
    // The script still holds the old socket after the close. It must stay usable and report itself
    // closed, with handle -1 and no remote end point.
    run("proto:Close(false)\n"
        "assert(proto.client.client == nil and proto.recvLen == 0 and proto.SendPackID == 1, "
        "'proto.client.client == nil and proto.recvLen == 0 and proto.SendPackID == 1')\n"
        "assert(not socket.Connected and socket.Handle == -1 and socket.RemoteEndPoint == nil and "
        "socket.Available == 0, 'not socket.Connected and socket.Handle == -1 and socket.RemoteEndPoint == "
        "nil and socket.Available == 0')");
}

TEST_F(ScriptTest, TheFramingOperationsAndSwitchesAreScriptVisible) {
    // The 9 bytes are a frame of 5 and a frame of 4. One call takes off the first, moves the
    // second to the front and returns 4 as the length left. The failing Connect runs with
    // IsSendApm off so that it adds nothing to the records checked below.
    run("local t, rest, len = CProto.BytesToProto('\\0\\3\\3AB\\0\\2\\6\\1', 9, 9)\n"
        "assert(t == 3 and len == 4 and rest:sub(1, 4) == '\\0\\2\\6\\1', [=[t == 3 and len == 4 and "
        "rest:sub(1, 4) == '\\0\\2\\6\\1']=])\n"
        "assert(CProto.UnWrapperBytes('\\0\\3\\3AB', 5) == 3 and CProto.PackHeadSize == 2, "
        "[=[CProto.UnWrapperBytes('\\0\\3\\3AB', 5) == 3 and CProto.PackHeadSize == 2]=])\n"
        "assert(CProto.UnWrapperBytes(nil, 5) == -1 and CProto.BytesToProto(nil, 0, 0) == CProto.PType_None, "
        "'CProto.UnWrapperBytes(nil, 5) == -1 and CProto.BytesToProto(nil, 0, 0) == CProto.PType_None')\n"
        "SocketLayer.IsSendApm = false\n"
        "local layer = ProtoLayer(16, '').client\n"
        "layer:Connect('nothing.test', 1)\n"
        "assert(layer.connectback and not layer.connectbackResult, 'layer.connectback and not "
        "layer.connectbackResult')\n"
        "SocketLayer.IsSendApm = true\n"
        "local family = AddressFamily.Unspecified\n"
        "local endPoint, f = layer:MakeEndPoint('::1', 80, family)\n"
        "assert(endPoint:ToString() == '[::1]:80' and f == AddressFamily.InterNetworkV6, "
        "[=[endPoint:ToString() == '[::1]:80' and f == AddressFamily.InterNetworkV6]=])\n"
        "FirstRecordMsg.Error('from a script', MsgType.SocketSendException, false)");
    // Compares with the plain number, so a change to the value behind MsgType.SocketSendException
    // would be noticed.
    EXPECT_EQ(records(), (std::vector<RecordMsgVo>{{"from a script", 4003}}));
    // This delivery comes from the BytesToProto call, which passes its tag 9 to the listener. The
    // second frame was only moved and not delivered.
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 0x41, 0x42}, 9}}));
}

}  // namespace
}  // namespace qelt::test
