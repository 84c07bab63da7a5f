// The saved CDN filter file through the launcher's decryption: any bytes are refused or decrypted
// without faults, and what decrypts encrypts back to the same bytes. An input that starts with 'E'
// is encrypted with the filter key first, so the rest must come back unchanged.
#include "fuzz/support/FuzzHost.h"
#include "fuzz/support/FuzzLauncher.h"
#include "src/launcher/CryptoUtil.h"
#include "src/launcher/UpdateWork.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::UpdateWork& work = qelt::FuzzLauncher::instance();
    const qelt::CryptoUtil::FilterKey key = qelt::CryptoUtil::CdnFilterKey();
    const bool encrypt = size > 1 && data[0] == 'E';  // the cipher refuses empty data
    const qelt::Bytes plain = encrypt ? qelt::Bytes(data + 1, data + size) : qelt::Bytes{};
    const qelt::Bytes file =
        encrypt ? qelt::CryptoUtil::AESEncrypte(plain, key.Key, key.IV) : qelt::Bytes(data, data + size);
    const std::string path = qelt::FuzzHost::instance().writeScratch("cdnfilter.txt", file).string();

    int calls = 0;
    work.GetLocalCDNFilterString(path, [&](int code, const std::string& text) {
        ++calls;
        qelt::FuzzHost::check(code == 0 || code == 1);
        qelt::FuzzHost::check(code == 1 || text.empty());
        if (code == 1 && !text.empty())
            qelt::FuzzHost::check(qelt::CryptoUtil::AESEncrypte(qelt::toBytes(text), key.Key, key.IV) ==
                                  file);
        if (encrypt) qelt::FuzzHost::check(code == 1 && qelt::toBytes(text) == plain);
    });
    qelt::FuzzHost::check(calls == 1);
    return 0;
}
