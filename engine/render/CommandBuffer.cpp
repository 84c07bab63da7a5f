/*
 * Records rendering work as a list of RenderCommand values and turns such values into text;
 * nothing in it draws. Each recording call appends one command through add() and fills the fields
 * its kind uses, after any argument checks, so a call that fails a check leaves the list as it
 * was. Commands share one struct, and several fields serve more than one kind: `target`, `source`,
 * `view` and `count` mean what `kind` says they mean. describe() reads the fields back by the same
 * rules, so both sides must change together. The reflection block at the end exposes the recording
 * calls to scripts.
 */
#include "engine/render/CommandBuffer.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTargetSet.h"
#include "engine/render/Renderer.h"

namespace qelt {

namespace {

// Indexed by the numeric value of RenderCommand::Kind, so the order must match the enum exactly:
// Blit has the value 7 and finds "Blit" at index 7. A new kind needs its name at the same position
// here, or describe() prints a wrong name or reads past the end.
constexpr const char* kKindNames[] = {
    "SetRenderTarget",
    "ClearRenderTarget",
    "SetViewProjectionMatrices",
    "DrawRenderer",
    "DrawMesh",
    "DrawMeshInstanced",
    "DrawMeshInstancedIndirect",
    "Blit",
    "SetGlobalFloat",
    "SetGlobalVector",
    "SetGlobalMatrix",
    "SetGlobalTexture",
    "EnableShaderKeyword",
    "DisableShaderKeyword",
    "SetInvertCulling",
    "GetTemporaryRT",
    "ReleaseTemporaryRT",
    "SetRenderTargets",
};

// Names a target for describe(). Textures are told apart by size only, so two 256x256 textures
// give the same text.
std::string targetText(const RenderTargetIdentifier& t) {
    switch (t.kind) {
        case RenderTargetIdentifier::Kind::CameraTarget:
            return "camera";
        case RenderTargetIdentifier::Kind::Texture:
            // The pointer is tested first because describe() must also work for a texture
            // identifier that holds none; setRenderTarget with a single target records one
            // unchecked.
            return t.texture ? fmt::format("texture {}x{}", t.texture->width(), t.texture->height())
                             : "texture null";
        case RenderTargetIdentifier::Kind::Temporary:
            return "temporary " + ShaderPropertySet::propertyName(t.nameId);
    }
    // Reached only when `kind` holds a value outside the cases above; the empty text keeps the
    // function defined for it.
    return {};
}

// Gives the name of the shader, not of the material. A null material and a material without a
// shader both read "none".
std::string materialText(const std::shared_ptr<Material>& m) {
    return m && m->shader() ? m->shader()->name() : "none";
}

}  // namespace

// Starts from the kind's name and appends the fields which that kind fills in. Tools and tests may
// compare this text, so a change of wording or order here is visible to them.
std::string RenderCommand::describe() const {
    std::string text = kKindNames[static_cast<int>(kind)];
    switch (kind) {
        case Kind::SetRenderTarget:
            return text + " " + targetText(target);
        case Kind::ClearRenderTarget:
            return fmt::format("{} depth={} color={} ({:.2f}, {:.2f}, {:.2f}, {:.2f})", text, clearDepth,
                               clearColor, color.r, color.g, color.b, color.a);
        // The pass is recorded for renderer and mesh draws but not printed, so two draws that
        // differ only in their pass read the same.
        case Kind::DrawRenderer:
            return fmt::format("{} {} material={} submesh={}", text, renderer ? renderer->name() : "null",
                               materialText(material), subMesh);
        // Both kinds share one format because drawMesh sets `count` to 1. A plain draw thus reads
        // like "DrawMesh Cube material=Qelt/Lit submesh=0 instances=1".
        case Kind::DrawMesh:
        case Kind::DrawMeshInstanced:
            return fmt::format("{} {} material={} submesh={} instances={}", text,
                               mesh ? mesh->name() : "null", materialText(material), subMesh, count);
        // Here `count` is the byte offset into the argument buffer, not a number of instances,
        // hence the different label.
        case Kind::DrawMeshInstancedIndirect:
            return fmt::format("{} {} material={} submesh={} args offset={}", text,
                               mesh ? mesh->name() : "null", materialText(material), subMesh, count);
        // The pass is shown only when it is not 0, so a blit through every pass ends in " pass=-1"
        // while the default one has no such suffix.
        case Kind::Blit:
            return text + " " + targetText(source) + " -> " + targetText(target) +
                   " material=" + materialText(material) + (pass != 0 ? fmt::format(" pass={}", pass) : "");
        case Kind::SetGlobalFloat:
            return fmt::format("{} {}={}", text, ShaderPropertySet::propertyName(nameId), value);
        // Only the name is printed; a changed vector or matrix value does not show in the text.
        case Kind::SetGlobalVector:
        case Kind::SetGlobalMatrix:
        case Kind::ReleaseTemporaryRT:
            return text + " " + ShaderPropertySet::propertyName(nameId);
        case Kind::SetGlobalTexture:
            return text + " " + ShaderPropertySet::propertyName(nameId) + "=" + targetText(target);
        case Kind::EnableShaderKeyword:
        case Kind::DisableShaderKeyword:
            return text + " " + keyword;
        case Kind::SetInvertCulling:
            return fmt::format("{} {}", text, flag);
        case Kind::GetTemporaryRT:
            return fmt::format("{} {} {}x{} depth={}", text, ShaderPropertySet::propertyName(nameId), width,
                               height, depthBits);
        case Kind::SetViewProjectionMatrices:
            return text;
        // Colour targets are joined by commas in output order and the depth target comes last,
        // taken from `source`: two camera targets with camera depth give "SetRenderTargets camera,
        // camera depth camera".
        case Kind::SetRenderTargets: {
            for (std::size_t i = 0; i < targets.size(); ++i)
                text += (i == 0 ? " " : ", ") + targetText(targets[i]);
            return text + " depth " + targetText(source);
        }
    }
    return text;
}

CommandBuffer::CommandBuffer(std::string name) : Object(std::move(name)) {}

// Appends a command with every field but `kind` at its default and returns it for the caller to
// fill. The reference points into `commands_`, so it holds only until the next add() or clear(); a
// caller must not keep it across another recording call.
RenderCommand& CommandBuffer::add(RenderCommand::Kind kind) {
    commands_.push_back(RenderCommand{kind});
    return commands_.back();
}

// Stores the identifier as given; unlike the overload for several targets, it checks nothing.
void CommandBuffer::setRenderTarget(RenderTargetIdentifier target) {
    add(RenderCommand::Kind::SetRenderTarget).target = std::move(target);
}

// Validates first and records last, so a throw leaves no half-filled command behind.
void CommandBuffer::setRenderTarget(std::vector<RenderTargetIdentifier> colors,
                                    RenderTargetIdentifier depth) {
    // Raw pointers in the order of `colors`, used only for the check below; the identifiers keep
    // owning their textures.
    std::vector<const RenderTexture*> textures;
    for (const auto& t : colors) {
        // Refused here because its null entry in `textures` would look the same as that of any
        // other target that carries no texture pointer.
        if (t.kind == RenderTargetIdentifier::Kind::Texture && !t.texture)
            throw std::invalid_argument("setRenderTarget: a colour target without a texture");
        textures.push_back(t.texture.get());
    }
    // A texture whose depth() is 0 has no depth buffer to offer, so the check sees null for it,
    // just as for an identifier without a texture. The identifier itself is still recorded
    // unchanged.
    const RenderTexture* depthTexture =
        depth.texture && depth.texture->depth() > 0 ? depth.texture.get() : nullptr;
    // An empty string from check() means the combination is acceptable; anything else is the
    // reason and becomes the exception text.
    if (std::string why = RenderTargetSet::check(textures, depthTexture, RenderTargetSet::colorTargetLimit());
        !why.empty())
        throw std::invalid_argument("setRenderTarget: " + why);
    // Moving is left until after the check, which still needed the identifiers. The depth target
    // goes into `source`, since `target` and `targets` are for colour.
    auto& c = add(RenderCommand::Kind::SetRenderTargets);
    c.targets = std::move(colors);
    c.source = std::move(depth);
}

void CommandBuffer::clearRenderTarget(bool clearDepth, bool clearColor, const Color& background) {
    auto& c = add(RenderCommand::Kind::ClearRenderTarget);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.color = background;
}

void CommandBuffer::setViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    auto& c = add(RenderCommand::Kind::SetViewProjectionMatrices);
    c.view = view;
    c.projection = projection;
}

// None of the arguments is checked, so a null renderer or a submesh out of range is recorded as it
// stands.
void CommandBuffer::drawRenderer(Renderer* renderer, std::shared_ptr<Material> material, int subMesh,
                                 int pass) {
    auto& c = add(RenderCommand::Kind::DrawRenderer);
    c.renderer = renderer;
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
}

void CommandBuffer::drawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix,
                             std::shared_ptr<Material> material, int subMesh, int pass,
                             const MaterialPropertyBlock* properties) {
    auto& c = add(RenderCommand::Kind::DrawMesh);
    c.mesh = std::move(mesh);
    // A single draw is stored as a list of one matrix with a count of 1, the same layout that
    // drawMeshInstanced uses.
    c.matrices = {matrix};
    c.count = 1;
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
    // The block is copied into the command, so the caller may change or destroy its own
    // afterwards. With null the command keeps its default block.
    if (properties != nullptr) c.properties = *properties;
}

void CommandBuffer::drawMeshInstanced(std::shared_ptr<Mesh> mesh, int subMesh,
                                      std::shared_ptr<Material> material, int pass,
                                      const std::vector<Matrix4x4>& matrices, int count,
                                      const MaterialPropertyBlock* properties) {
    // A negative count must be resolved before the two checks, so that they apply to the real
    // number: 2000 matrices with a count of -1 become 2000 instances and are refused for exceeding
    // 1023.
    if (count < 0) count = static_cast<int>(matrices.size());
    if (count > MaxInstances)
        throw std::invalid_argument(
            fmt::format("drawMeshInstanced: {} instances, at most {}", count, MaxInstances));
    // The count is no longer negative here, so the cast to an unsigned type is exact. Eight
    // instances of five matrices throw; without this the copy below would read past the end of the
    // array.
    if (static_cast<std::size_t>(count) > matrices.size())
        throw std::invalid_argument(
            fmt::format("drawMeshInstanced: {} instances of {} matrices", count, matrices.size()));
    auto& c = add(RenderCommand::Kind::DrawMeshInstanced);
    c.mesh = std::move(mesh);
    // Only the matrices that are drawn are copied: a count of 3 out of 10 keeps the first three. A
    // count of 0 is accepted and records a draw without matrices.
    c.matrices.assign(matrices.begin(), matrices.begin() + count);
    c.count = count;
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
    if (properties != nullptr) c.properties = *properties;
}

// Records without checking the arguments. There is no matrix list, as the shader places the
// instances itself.
void CommandBuffer::drawMeshInstancedIndirect(std::shared_ptr<Mesh> mesh, int subMesh,
                                              std::shared_ptr<Material> material, int pass,
                                              std::shared_ptr<ComputeBuffer> arguments, int argumentsOffset,
                                              const MaterialPropertyBlock* properties) {
    auto& c = add(RenderCommand::Kind::DrawMeshInstancedIndirect);
    c.mesh = std::move(mesh);
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
    c.buffer = std::move(arguments);
    // The byte offset travels in `count`, which this kind does not need for instances.
    c.count = argumentsOffset;
    // The block is copied; the buffers it names are shared, so data uploaded later is drawn.
    if (properties != nullptr) c.properties = *properties;
}

// The pass is checked while recording, so a mistake surfaces at the call that made it. With a
// shader of two passes, 0 and 1 are accepted, 2 throws, and -1 gets through because it stands for
// all passes. Without a material or shader there is nothing to compare with and the pass is stored
// unchecked.
void CommandBuffer::blit(RenderTargetIdentifier source, RenderTargetIdentifier destination,
                         std::shared_ptr<Material> material, int pass) {
    if (material && material->shader() && pass >= material->shader()->passCount())
        throw std::invalid_argument(fmt::format("blit: pass {} of the shader {}, which has {}", pass,
                                                material->shader()->name(), material->shader()->passCount()));
    auto& c = add(RenderCommand::Kind::Blit);
    c.source = std::move(source);
    c.target = std::move(destination);
    c.material = std::move(material);
    c.pass = pass;
}

void CommandBuffer::setGlobalFloat(std::string_view name, float value) {
    auto& c = add(RenderCommand::Kind::SetGlobalFloat);
    // The name is turned into an id while recording, so the command holds no reference to the
    // caller's text.
    c.nameId = ShaderPropertySet::propertyToID(name);
    c.value = value;
}

void CommandBuffer::setGlobalVector(std::string_view name, const Vector4& value) {
    auto& c = add(RenderCommand::Kind::SetGlobalVector);
    c.nameId = ShaderPropertySet::propertyToID(name);
    c.vector = value;
}

void CommandBuffer::setGlobalMatrix(std::string_view name, const Matrix4x4& value) {
    auto& c = add(RenderCommand::Kind::SetGlobalMatrix);
    c.nameId = ShaderPropertySet::propertyToID(name);
    // The matrix is kept in `view`, which doubles as the value field of this kind.
    c.view = value;
}

void CommandBuffer::setGlobalTexture(std::string_view name, RenderTargetIdentifier texture) {
    auto& c = add(RenderCommand::Kind::SetGlobalTexture);
    c.nameId = ShaderPropertySet::propertyToID(name);
    // The texture is kept in `target`, where describe() looks for it.
    c.target = std::move(texture);
}

void CommandBuffer::enableShaderKeyword(std::string_view keyword) {
    // The view is copied into the command's own string, so the caller's text need not outlive the
    // call.
    add(RenderCommand::Kind::EnableShaderKeyword).keyword = keyword;
}

void CommandBuffer::disableShaderKeyword(std::string_view keyword) {
    add(RenderCommand::Kind::DisableShaderKeyword).keyword = keyword;
}

void CommandBuffer::setInvertCulling(bool invert) {
    add(RenderCommand::Kind::SetInvertCulling).flag = invert;
}

// Only notes the request; no texture is created here. The name's id is what ties it to the later
// releaseTemporaryRT and to identifiers of the Temporary kind.
void CommandBuffer::getTemporaryRT(std::string_view name, int width, int height, int depthBits,
                                   RenderTexture::Format format) {
    auto& c = add(RenderCommand::Kind::GetTemporaryRT);
    c.nameId = ShaderPropertySet::propertyToID(name);
    c.width = width;
    c.height = height;
    c.depthBits = depthBits;
    c.format = format;
}

void CommandBuffer::releaseTemporaryRT(std::string_view name) {
    add(RenderCommand::Kind::ReleaseTemporaryRT).nameId = ShaderPropertySet::propertyToID(name);
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Scripts record lists the same way the effect components do; a render texture may stand for
// its identifier where a list takes one target.
QELT_REFLECT(CommandBuffer) {
    using Block = std::shared_ptr<MaterialPropertyBlock>;
    using Texture = std::shared_ptr<RenderTexture>;
    using Id = RenderTargetIdentifier;
    cls.base<Object>();
    cls.constructor([] { return std::make_shared<CommandBuffer>(); });
    cls.property("sizeInCommands",
                 [](const CommandBuffer& c) { return static_cast<int>(c.sizeInCommands()); });
    cls.method("Clear", &CommandBuffer::clear);
    // The overloads are wrapped in lambdas, as a bare pointer to an overloaded method would be
    // ambiguous.
    cls.method("SetRenderTarget", [](CommandBuffer& c, const Id& target) { c.setRenderTarget(target); });
    cls.method("SetRenderTarget", [](CommandBuffer& c, Texture target) {
        // Null is refused before the conversion to an identifier, so a script gets the error at
        // its own call and nothing is recorded.
        if (!target) throw std::invalid_argument("SetRenderTarget: no render texture");
        c.setRenderTarget(std::move(target));
    });
    cls.method("SetRenderTarget", [](CommandBuffer& c, std::vector<Id> colors, const Id& depth) {
        c.setRenderTarget(std::move(colors), depth);
    });
    cls.method("ClearRenderTarget", [](CommandBuffer& c, bool depth, bool color, const Color& background) {
        c.clearRenderTarget(depth, color, background);
    });
    cls.method("SetViewProjectionMatrices", &CommandBuffer::setViewProjectionMatrices);
    // Default arguments are not part of a C++ function's type, so they are stated again for
    // scripts. They fill the last parameters: here `subMesh` and `pass`. Keep them equal to those
    // in the class.
    cls.method(
        "DrawRenderer",
        [](CommandBuffer& c, Renderer* renderer, std::shared_ptr<Material> material, int subMesh, int pass) {
            c.drawRenderer(renderer, std::move(material), subMesh, pass);
        },
        defaults(0, 0));
    cls.method(
        "DrawMesh",
        [](CommandBuffer& c, std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix,
           std::shared_ptr<Material> material, int subMesh, int pass, Block properties) {
            // An omitted block is a null pointer, which drawMesh takes as no properties. Passing
            // the raw pointer is enough because drawMesh copies the block before it returns.
            c.drawMesh(std::move(mesh), matrix, std::move(material), subMesh, pass, properties.get());
        },
        defaults(0, 0, Block()));
    // The defaults cover only `count` and `properties`; -1 draws all the matrices given.
    cls.method(
        "DrawMeshInstanced",
        [](CommandBuffer& c, std::shared_ptr<Mesh> mesh, int subMesh, std::shared_ptr<Material> material,
           int pass, const std::vector<Matrix4x4>& matrices, int count, Block properties) {
            c.drawMeshInstanced(std::move(mesh), subMesh, std::move(material), pass, matrices, count,
                                properties.get());
        },
        defaults(-1, Block()));
    cls.method(
        "Blit",
        [](CommandBuffer& c, const Id& source, const Id& destination, std::shared_ptr<Material> material,
           int pass) { c.blit(source, destination, std::move(material), pass); },
        defaults(std::shared_ptr<Material>(), 0));
    cls.method(
        "Blit",
        [](CommandBuffer& c, Texture source, Texture destination, std::shared_ptr<Material> material,
           int pass) {
            // Both textures are checked before either is moved from, so a failed call records
            // nothing.
            if (!source || !destination) throw std::invalid_argument("Blit: no render texture");
            c.blit(std::move(source), std::move(destination), std::move(material), pass);
        },
        defaults(std::shared_ptr<Material>(), 0));
    cls.method("SetGlobalFloat", &CommandBuffer::setGlobalFloat);
    cls.method("SetGlobalVector", &CommandBuffer::setGlobalVector);
    cls.method("SetGlobalColor", &CommandBuffer::setGlobalColor);
    cls.method("SetGlobalMatrix", &CommandBuffer::setGlobalMatrix);
    cls.method("SetGlobalTexture", [](CommandBuffer& c, std::string_view name, const Id& texture) {
        c.setGlobalTexture(name, texture);
    });
    cls.method("SetGlobalTexture", [](CommandBuffer& c, std::string_view name, Texture texture) {
        c.setGlobalTexture(name, std::move(texture));
    });
    cls.method("EnableShaderKeyword", &CommandBuffer::enableShaderKeyword);
    cls.method("DisableShaderKeyword", &CommandBuffer::disableShaderKeyword);
    cls.method("SetInvertCulling", &CommandBuffer::setInvertCulling);
    // By default a script gets no depth bits and the ARGB32 format; width and height must be
    // given.
    cls.method(
        "GetTemporaryRT",
        [](CommandBuffer& c, std::string_view name, int width, int height, int depthBits,
           RenderTexture::Format format) { c.getTemporaryRT(name, width, height, depthBits, format); },
        defaults(0, RenderTexture::Format::ARGB32));
    cls.method("ReleaseTemporaryRT", &CommandBuffer::releaseTemporaryRT);
}

}  // namespace qelt
