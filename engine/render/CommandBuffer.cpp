#include "engine/render/CommandBuffer.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace qelt {

namespace {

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
};

std::string targetText(const RenderTargetIdentifier& t) {
    switch (t.kind) {
        case RenderTargetIdentifier::Kind::CameraTarget:
            return "camera";
        case RenderTargetIdentifier::Kind::Texture:
            return t.texture ? fmt::format("texture {}x{}", t.texture->width(), t.texture->height())
                             : "texture null";
        case RenderTargetIdentifier::Kind::Temporary:
            return "temporary " + ShaderPropertySet::propertyName(t.nameId);
    }
    return {};
}

std::string materialText(const std::shared_ptr<Material>& m) {
    return m && m->shader() ? m->shader()->name() : "none";
}

}  // namespace

std::string RenderCommand::describe() const {
    std::string text = kKindNames[static_cast<int>(kind)];
    switch (kind) {
        case Kind::SetRenderTarget:
            return text + " " + targetText(target);
        case Kind::ClearRenderTarget:
            return fmt::format("{} depth={} color={} ({:.2f}, {:.2f}, {:.2f}, {:.2f})", text, clearDepth,
                               clearColor, color.r, color.g, color.b, color.a);
        case Kind::DrawRenderer:
            return fmt::format("{} {} material={} submesh={}", text, renderer ? renderer->name() : "null",
                               materialText(material), subMesh);
        case Kind::DrawMesh:
        case Kind::DrawMeshInstanced:
            return fmt::format("{} {} material={} submesh={} instances={}", text,
                               mesh ? mesh->name() : "null", materialText(material), subMesh, count);
        case Kind::DrawMeshInstancedIndirect:
            return fmt::format("{} {} material={} submesh={} args offset={}", text,
                               mesh ? mesh->name() : "null", materialText(material), subMesh, count);
        case Kind::Blit:
            return text + " " + targetText(source) + " -> " + targetText(target) +
                   " material=" + materialText(material);
        case Kind::SetGlobalFloat:
            return fmt::format("{} {}={}", text, ShaderPropertySet::propertyName(nameId), value);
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
    }
    return text;
}

CommandBuffer::CommandBuffer(std::string name) : Object(std::move(name)) {}

RenderCommand& CommandBuffer::add(RenderCommand::Kind kind) {
    commands_.push_back(RenderCommand{kind});
    return commands_.back();
}

void CommandBuffer::setRenderTarget(RenderTargetIdentifier target) {
    add(RenderCommand::Kind::SetRenderTarget).target = std::move(target);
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
    c.matrices = {matrix};
    c.count = 1;
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
    if (properties != nullptr) c.properties = *properties;
}

void CommandBuffer::drawMeshInstanced(std::shared_ptr<Mesh> mesh, int subMesh,
                                      std::shared_ptr<Material> material, int pass,
                                      const std::vector<Matrix4x4>& matrices, int count,
                                      const MaterialPropertyBlock* properties) {
    if (count < 0) count = static_cast<int>(matrices.size());
    if (count > MaxInstances)
        throw std::invalid_argument(
            fmt::format("drawMeshInstanced: {} instances, at most {}", count, MaxInstances));
    if (static_cast<std::size_t>(count) > matrices.size())
        throw std::invalid_argument(
            fmt::format("drawMeshInstanced: {} instances of {} matrices", count, matrices.size()));
    auto& c = add(RenderCommand::Kind::DrawMeshInstanced);
    c.mesh = std::move(mesh);
    c.matrices.assign(matrices.begin(), matrices.begin() + count);
    c.count = count;
    c.material = std::move(material);
    c.subMesh = subMesh;
    c.pass = pass;
    if (properties != nullptr) c.properties = *properties;
}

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
    c.count = argumentsOffset;
    // The block is copied; the buffers it names are shared, so data uploaded later is drawn.
    if (properties != nullptr) c.properties = *properties;
}

void CommandBuffer::blit(RenderTargetIdentifier source, RenderTargetIdentifier destination,
                         std::shared_ptr<Material> material, int pass) {
    auto& c = add(RenderCommand::Kind::Blit);
    c.source = std::move(source);
    c.target = std::move(destination);
    c.material = std::move(material);
    c.pass = pass;
}

void CommandBuffer::setGlobalFloat(std::string_view name, float value) {
    auto& c = add(RenderCommand::Kind::SetGlobalFloat);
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
    c.view = value;
}

void CommandBuffer::setGlobalTexture(std::string_view name, RenderTargetIdentifier texture) {
    auto& c = add(RenderCommand::Kind::SetGlobalTexture);
    c.nameId = ShaderPropertySet::propertyToID(name);
    c.target = std::move(texture);
}

void CommandBuffer::enableShaderKeyword(std::string_view keyword) {
    add(RenderCommand::Kind::EnableShaderKeyword).keyword = keyword;
}

void CommandBuffer::disableShaderKeyword(std::string_view keyword) {
    add(RenderCommand::Kind::DisableShaderKeyword).keyword = keyword;
}

void CommandBuffer::setInvertCulling(bool invert) {
    add(RenderCommand::Kind::SetInvertCulling).flag = invert;
}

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
