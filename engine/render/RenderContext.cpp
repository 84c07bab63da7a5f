/*
 * Turns cameras, renderers and recorded command lists into OpenGL ES calls. beginCamera sets the
 * targets, viewport, matrices and lights that later draws read, and endCamera drops the camera's
 * references and temporaries. Mesh draws pass through prepareDraw, which picks the shader variant,
 * makes its program current and then sets properties and draw state, before the geometry is
 * issued. current_ and currentSet_ record the chosen target, so that a texture is not sampled
 * while it is being written and a blit can return to the target it displaced.
 */
#include "engine/render/RenderContext.h"

#include <GLES3/gl31.h>

#include <algorithm>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/ComputeBuffer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture3D.h"
#include "engine/render/TextureCache.h"

namespace qelt {

namespace {

// The first set that has the ID wins, whatever type its value has: a value of the wrong type in
// the block hides a fitting one in the material. Null means that none of the sets has it.
const ShaderPropertySet::Value* lookup(int id, const MaterialPropertyBlock* block, const Material& material) {
    if (block != nullptr)
        if (const auto* v = block->properties().find(id)) return v;
    if (const auto* v = material.properties().find(id)) return v;
    return Shader::globals().find(id);
}

// Writes to the program in use, so glUseProgram has to come first. The stored type and the
// uniform's declared type must fit together; other pairs, textures and buffers included, upload
// nothing.
void uploadUniform(const Shader::Variant::Uniform& u, const ShaderPropertySet::Value& value) {
    const int location = u.location;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, float>) {
                // Integer and boolean uniforms take the float cut towards zero, so 2.7 arrives as
                // 2.
                if (u.type == GL_INT || u.type == GL_BOOL)
                    glUniform1i(location, static_cast<int>(v));
                else if (u.type == GL_FLOAT)
                    glUniform1f(location, v);
            } else if constexpr (std::is_same_v<V, Vector4>) {
                // A vector may feed a narrower uniform, which takes its leading components.
                if (u.type == GL_FLOAT_VEC4)
                    glUniform4f(location, v.x, v.y, v.z, v.w);
                else if (u.type == GL_FLOAT_VEC3)
                    glUniform3f(location, v.x, v.y, v.z);
                else if (u.type == GL_FLOAT_VEC2)
                    glUniform2f(location, v.x, v.y);
                else if (u.type == GL_FLOAT)
                    glUniform1f(location, v.x);
            } else if constexpr (std::is_same_v<V, Matrix4x4>) {
                // GL_FALSE means no transposing: GL reads the 16 floats from m00 onwards as four
                // columns.
                if (u.type == GL_FLOAT_MAT4) glUniformMatrix4fv(location, 1, GL_FALSE, &v.m00);
            } else if constexpr (std::is_same_v<V, std::vector<float>>) {
                // Limited by both sides: 12 values for an array of 8 upload 8, and 3 values upload
                // 3 and leave the other elements alone.
                if (u.type == GL_FLOAT)
                    glUniform1fv(location, std::min<int>(u.count, static_cast<int>(v.size())), v.data());
            } else if constexpr (std::is_same_v<V, std::vector<Vector4>>) {
                if (u.type == GL_FLOAT_VEC4)
                    glUniform4fv(location, std::min<int>(u.count, static_cast<int>(v.size())), &v.data()->x);
            } else if constexpr (std::is_same_v<V, std::vector<Matrix4x4>>) {
                if (u.type == GL_FLOAT_MAT4)
                    glUniformMatrix4fv(location, std::min<int>(u.count, static_cast<int>(v.size())), GL_FALSE,
                                       &v.data()->m00);
            }
        },
        value);
}

}  // namespace

// Null while no graphics device can be opened; the test runs on each call, so a later one may
// succeed. The context is created on the first success and is not deleted here, so no destructor
// makes GL calls at program exit.
RenderContext* RenderContext::get() {
    if (GraphicsDevice::open() == nullptr) return nullptr;
    static RenderContext* context = new RenderContext();
    return context;
}

// The texture is replaced when the size changes, with sizes below 1 compared as 1. Making a new
// one also binds it and clears it to opaque black, so a caller's earlier target is no longer
// bound. The returned reference is to the member and shows the new texture after a resize.
const std::shared_ptr<RenderTexture>& RenderContext::screen(int width, int height) {
    if (!screen_ || screen_->width() != std::max(1, width) || screen_->height() != std::max(1, height)) {
        screen_ = std::make_shared<RenderTexture>(width, height, 24, RenderTexture::Format::ARGB32, "Screen");
        if (screen_->create()) {
            setRenderTarget(screen_);
            clear(true, true, Color(0, 0, 0, 1));
        }
    }
    return screen_;
}

std::shared_ptr<RenderTexture> RenderContext::resolve(const RenderTargetIdentifier& target) const {
    switch (target.kind) {
        case RenderTargetIdentifier::Kind::CameraTarget:
            // A camera that draws into several textures is represented here by its first colour
            // texture, as set in beginCamera.
            return cameraTarget_ ? cameraTarget_ : screen_;
        case RenderTargetIdentifier::Kind::Texture:
            return target.texture;
        case RenderTargetIdentifier::Kind::Temporary:
            // A temporary hides a global texture property that has the same ID.
            if (auto it = temporaries_.find(target.nameId); it != temporaries_.end()) return it->second;
            // Not a temporary of a list: the render texture set as that global property, if any.
            if (const auto* v = Shader::globals().find(target.nameId))
                if (const auto* t = std::get_if<ShaderTexture>(v)) return t->target;
            return nullptr;
    }
    return nullptr;
}

// Binds a single target and forgets any set. A null target, or one that cannot be created, selects
// framebuffer 0 and leaves the viewport as it was; otherwise the viewport covers the whole target.
void RenderContext::setRenderTarget(const std::shared_ptr<RenderTexture>& target) {
    current_ = target;
    currentSet_.reset();
    if (!target || !target->create()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
    glViewport(0, 0, target->width(), target->height());
}

void RenderContext::setRenderTarget(const RenderTargetIdentifier& target) {
    // A single texture cannot stand for a camera with several targets, so its whole set is bound
    // again; going through resolve() would bind the first colour texture alone.
    if (target.kind == RenderTargetIdentifier::Kind::CameraTarget && cameraTargets_)
        setRenderTargets(cameraTargets_);
    else
        setRenderTarget(resolve(target));
    // Back on the camera's own target, the camera's viewport applies again.
    if (target.kind == RenderTargetIdentifier::Kind::CameraTarget && camera_ != nullptr)
        setViewport(camera_->pixelRect());
}

// Returns false so that the callers can report the failure and leave in one statement.
bool RenderContext::unbind(const std::string& why) {
    // Draws meant for targets that cannot be bound must not land in whatever was bound before.
    Console::current().error(why);
    current_.reset();
    currentSet_.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
}

bool RenderContext::setRenderTargets(const std::shared_ptr<RenderTargetSet>& targets) {
    if (!targets) return unbind("SetRenderTarget: no render targets");
    if (!targets->bind()) return unbind("SetRenderTarget: " + targets->error());
    // The first colour texture stands for the set wherever a single current target is needed, such
    // as the base size of temporaries without a camera.
    current_ = targets->colors().front();
    currentSet_ = targets;
    return true;
}

bool RenderContext::setRenderTargets(const std::vector<RenderTargetIdentifier>& colors,
                                     const RenderTargetIdentifier& depth) {
    std::vector<std::shared_ptr<RenderTexture>> textures;
    // All colour targets are resolved before anything is bound, so one missing texture rejects the
    // whole list instead of shifting the later ones to other slots.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto t = resolve(colors[i]);
        if (!t)
            return unbind("SetRenderTarget: colour target " + std::to_string(i) +
                          " names no texture (a temporary not made yet?)");
        textures.push_back(std::move(t));
    }
    auto depthTexture = resolve(depth);
    // A texture without a depth buffer cannot serve as the depth target, so the set is made
    // without one.
    if (depthTexture && depthTexture->depth() == 0) depthTexture.reset();
    // Sets whose textures are gone are dropped; a live one of the same textures is bound again.
    std::erase_if(listSets_, [](const std::shared_ptr<RenderTargetSet>& set) {
        if (set.use_count() > 1) return false;  // bound now
        const auto& d = set->depth();
        // A count of 1 means that only this set still holds the texture. Those asked for now are
        // also held by the local handles, which is why they are resolved before this clean-up.
        return (d && d.use_count() == 1) || std::any_of(set->colors().begin(), set->colors().end(),
                                                        [](const auto& t) { return t.use_count() == 1; });
    });
    // Reusing a set with the same textures saves building a new one each time the list runs.
    for (const auto& set : listSets_)
        if (set->holds(textures, depthTexture)) return setRenderTargets(set);
    // The set's constructor can reject the combination by throwing; that becomes a console error
    // with nothing left bound, so the command list can go on.
    try {
        listSets_.push_back(std::make_shared<RenderTargetSet>(std::move(textures), std::move(depthTexture)));
    } catch (const std::invalid_argument& e) {
        return unbind(std::string("SetRenderTarget: ") + e.what());
    }
    return setRenderTargets(listSets_.back());
}

void RenderContext::setViewport(const Rect& r) {
    // Fractions are cut off: a left edge of 10.7 starts at pixel 10.
    glViewport(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.width),
               static_cast<GLsizei>(r.height));
}

void RenderContext::clear(bool depth, bool color, const Color& background) {
    GLbitfield mask = 0;
    if (color) {
        // glClear obeys the write masks, so they are opened first; after a transparent draw the
        // depth mask is off, and the depth would otherwise stay uncleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(background.r, background.g, background.b, background.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask == 0) return;
    // A camera clears only its viewport, as the scissor box limits the clear.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

void RenderContext::setViewProjection(const Matrix4x4& view, const Matrix4x4& projection) {
    view_ = view;
    projection_ = projection;
}

// Call before the camera's draws. It keeps a plain pointer to the camera until endCamera, so the
// camera must outlive that span.
void RenderContext::beginCamera(Camera& camera) {
    camera_ = &camera;
    cameraTargets_ = camera.targetBuffers();
    cameraTarget_ = cameraTargets_ ? cameraTargets_->colors().front() : camera.targetTexture();
    if (cameraTargets_)
        setRenderTargets(cameraTargets_);
    else
        setRenderTarget(cameraTarget_ ? cameraTarget_ : screen_);
    // Comes after the target is bound, because setRenderTarget resets the viewport to the full
    // texture.
    setViewport(camera.pixelRect());
    setViewProjection(camera.worldToCameraMatrix(), camera.gpuProjectionMatrix(camera.rendersIntoTexture()));
    invertCulling_ = false;
    lightCount_ = 0;
    for (Light* light : Light::all()) {
        // The arrays hold a fixed number of lights; those later in the list are left out.
        if (lightCount_ >= Light::MaxPerDraw) break;
        // The mask has one bit per layer: a light on layer 3 tests bit value 8, so a mask of 7
        // leaves it out.
        if ((camera.cullingMask() & (1 << light->gameObject()->layer())) == 0) continue;
        const Color c = light->color();
        float* pos = &lightPositions_[lightCount_ * 4];
        float* col = &lightColors_[lightCount_ * 4];
        // The fourth component tells the kinds apart: 0 marks a direction towards the light, 1 a
        // position. A directional light shines along its forward axis, hence the minus sign.
        if (light->type() == Light::Type::Directional) {
            const Vector3 toLight = -light->transform()->forward();
            pos[0] = toLight.x, pos[1] = toLight.y, pos[2] = toLight.z, pos[3] = 0.0f;
        } else {
            const Vector3 p = light->transform()->position();
            pos[0] = p.x, pos[1] = p.y, pos[2] = p.z, pos[3] = 1.0f;
        }
        col[0] = c.r * light->intensity(), col[1] = c.g * light->intensity(),
        col[2] = c.b * light->intensity();
        // The alpha slot carries the range, since the colour has already been scaled by the
        // intensity.
        col[3] = light->range();
        ++lightCount_;
    }
}

void RenderContext::endCamera() {
    // Returns the temporaries that the command lists did not release themselves, so their IDs do
    // not carry over to the next camera.
    for (auto& [id, texture] : temporaries_) RenderTexture::releaseTemporary(texture);
    temporaries_.clear();
    camera_ = nullptr;
    cameraTarget_.reset();
    cameraTargets_.reset();
    invertCulling_ = false;
}

// Needs the variant's program in use. Sampler uniforms are handled apart from plain ones, storage
// blocks follow, and the camera and light values come last. A built-in with a negative location is
// not used by the variant and is skipped.
void RenderContext::bindProperties(const Shader::Variant& variant, Material& material,
                                   const MaterialPropertyBlock* block) {
    for (const auto& u : variant.uniforms) {
        const auto* value = lookup(u.property, block, material);
        if (u.textureUnit >= 0) {
            const ShaderTexture* t = value != nullptr && std::holds_alternative<ShaderTexture>(*value)
                                         ? &std::get<ShaderTexture>(*value)
                                         : nullptr;
            // The unit is selected before either kind of bind, since glBindTexture acts on the
            // active unit.
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.textureUnit));
            if (u.type == GL_SAMPLER_3D) {
                // A 3D sampler without a volume gets texture 0; the white fallback below is a 2D
                // texture.
                glBindTexture(GL_TEXTURE_3D, t != nullptr && t->volume ? t->volume->glTexture() : 0);
                continue;
            }
            // White leaves a colour unchanged when multiplied, so a missing texture still shows
            // the material's colour. A target that is being drawn into falls back to the picture
            // if there is one, then to white.
            GLuint texture = TextureCache::white();
            // The target being drawn into is never sampled: that would read and write one texture.
            if (t != nullptr && t->target && !drawsInto(t->target.get()))
                texture = t->target->texture();
            else if (t != nullptr && t->picture)
                texture = TextureCache::glTexture(t->picture);
            glBindTexture(GL_TEXTURE_2D, texture);
            continue;
        }
        if (value != nullptr) uploadUniform(u, *value);
    }
    // A block without a buffer has its binding point set to 0, so a buffer from an earlier draw
    // does not stay attached.
    for (const auto& b : variant.blocks) {
        const auto* value = lookup(b.property, block, material);
        const auto* buffer =
            value != nullptr && std::holds_alternative<std::shared_ptr<ComputeBuffer>>(*value)
                ? std::get<std::shared_ptr<ComputeBuffer>>(*value).get()
                : nullptr;
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b.binding, buffer != nullptr ? buffer->glBuffer() : 0);
    }
    if (variant.matrixV >= 0) glUniformMatrix4fv(variant.matrixV, 1, GL_FALSE, &view_.m00);
    if (variant.matrixVP >= 0) {
        // The view is applied first and the projection second, as the product acts on column
        // vectors.
        const Matrix4x4 vp = projection_ * view_;
        glUniformMatrix4fv(variant.matrixVP, 1, GL_FALSE, &vp.m00);
    }
    if (variant.lightCount >= 0) glUniform1i(variant.lightCount, lightCount_);
    // The whole arrays are sent, so entries past lightCount_ may be left from an earlier camera;
    // the count says how many are valid.
    if (variant.lightPosition >= 0) glUniform4fv(variant.lightPosition, Light::MaxPerDraw, lightPositions_);
    if (variant.lightColor >= 0) glUniform4fv(variant.lightColor, Light::MaxPerDraw, lightColors_);
    if (variant.ambient >= 0) {
        const Color a = Light::ambientLight;
        glUniform4f(variant.ambient, a.r, a.g, a.b, a.a);
    }
}

// With a set bound, every texture in it counts, not only the first one kept in current_.
bool RenderContext::drawsInto(const RenderTexture* texture) const {
    return texture == current_.get() || (currentSet_ && currentSet_->contains(texture));
}

// Common start of direct and indirect draws. Null means there is nothing to draw: no shader, a bad
// or empty sub-mesh, or no variant for this pass. The range test comes before mesh.subMesh(),
// which throws on a bad index.
const Shader::Variant* RenderContext::prepareDraw(Mesh& mesh, int subMesh, Material& material,
                                                  const MaterialPropertyBlock* block, bool instanced,
                                                  int pass) {
    if (!material.shader() || subMesh < 0 || subMesh >= mesh.subMeshCount()) return nullptr;
    if (mesh.subMesh(subMesh).indexCount == 0) return nullptr;
    const Shader::Variant* variant = material.shader()->variant(material.keywords(), instanced, pass);
    if (variant == nullptr) return nullptr;
    glUseProgram(variant->program);
    bindProperties(*variant, material, block);
    // The material's effective queue, not its shader, decides between blended and opaque drawing.
    const bool transparent = material.renderQueue() >= Shader::TransparentQueue;
    if (blitting_) {
        // A copy covers the target whatever its depth holds, and writes no depth.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
    } else {
        // Sets the depth, blend and culling state in full for each draw, so what a blit switched
        // off needs no restoring.
        setDrawState(transparent);
    }
    return variant;
}

// True means that a draw was issued. The matrices must hold at least count entries; a count of
// zero or less draws nothing.
bool RenderContext::drawMesh(Mesh& mesh, int subMesh, const Matrix4x4* matrices, int count,
                             Material& material, const MaterialPropertyBlock* block, bool instanced,
                             int pass) {
    if (count <= 0) return false;
    const Shader::Variant* variant = prepareDraw(mesh, subMesh, material, block, instanced, pass);
    if (variant == nullptr) return false;
    const Mesh::SubMesh& sm = mesh.subMesh(subMesh);
    const GLenum mode = sm.topology == Mesh::Topology::Lines ? GL_LINES : GL_TRIANGLES;
    drawElements(mesh, sm, mode, *variant, matrices, count, instanced);
    return true;
}

bool RenderContext::drawMeshIndirect(Mesh& mesh, int subMesh, Material& material,
                                     const MaterialPropertyBlock* block, const ComputeBuffer& arguments,
                                     int argumentsOffset) {
    // Five words must lie inside the buffer, at a word boundary.
    const long long size = static_cast<long long>(arguments.count()) * arguments.stride();
    // The offset must be a multiple of 4 and leave room for the five words: with 20 bytes per
    // record, a buffer of 40 bytes accepts offset 20 but not 24, since 24 + 20 exceeds 40.
    if (!arguments.isValid() || arguments.type() != ComputeBuffer::Type::IndirectArguments ||
        argumentsOffset < 0 || argumentsOffset % 4 != 0 ||
        argumentsOffset + ComputeBuffer::IndirectArgumentsStride > size)
        return false;
    // The instances come from the shader's own buffers, so the draw takes the plain variant.
    const Shader::Variant* variant = prepareDraw(mesh, subMesh, material, block, false);
    if (variant == nullptr) return false;
    // The sub-mesh supplies only the topology here. The index range comes from the argument
    // buffer, so its first index has to include the sub-mesh's own start.
    const Mesh::SubMesh& sm = mesh.subMesh(subMesh);
    const GLenum mode = sm.topology == Mesh::Topology::Lines ? GL_LINES : GL_TRIANGLES;
    // Object space equals world space for this draw; placing each instance is left to the shader.
    if (variant->objectToWorld >= 0)
        glUniformMatrix4fv(variant->objectToWorld, 1, GL_FALSE, &Matrix4x4::identity.m00);
    glBindVertexArray(mesh.vertexArray());
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, arguments.glBuffer());
    // Buffers written by compute dispatches are visible here: a dispatch ends with its own barrier.
    glDrawElementsIndirect(mode, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(argumentsOffset)));
    // Unbound again, because with a buffer bound here GL reads the indirect pointer as an offset
    // into it.
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    glBindVertexArray(0);
    ++drawCalls_;
    return true;
}

void RenderContext::setDrawState(bool transparent) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Transparent surfaces are tested against depth but do not write it, so they cannot hide other
    // transparent surfaces drawn after them.
    glDepthMask(transparent ? GL_FALSE : GL_TRUE);
    if (transparent) {
        // With the factors below, a source alpha of 0.5 over a frame alpha of 1 gives 0.5 + 1 *
        // 0.5 = 1.
        glEnable(GL_BLEND);
        // Colour blends by the source's alpha; alpha itself only gains coverage, so a half
        // transparent draw over an opaque frame leaves the frame opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    // Front faces wind clockwise on screen; a mirrored view (inverted culling) turns them round.
    glEnable(GL_CULL_FACE);
    glFrontFace(invertCulling_ ? GL_CCW : GL_CW);
    glCullFace(GL_BACK);
}

void RenderContext::drawElements(Mesh& mesh, const Mesh::SubMesh& sm, unsigned mode,
                                 const Shader::Variant& variant, const Matrix4x4* matrices, int count,
                                 bool instanced) {
    // The offset is in bytes, with 4 per index: a sub-mesh that starts at index 6 begins at byte
    // 24.
    const auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(sm.indexStart) * 4u);
    // instanceBuffer() has to run before the bind, because its first call sets up attributes and
    // then unbinds the vertex array. The call inside the branch finds everything ready and leaves
    // the binding alone.
    glBindVertexArray(instanced ? (mesh.instanceBuffer(), mesh.vertexArray()) : mesh.vertexArray());
    if (instanced) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.instanceBuffer());
        // 64 bytes are one matrix of 16 floats. The upload replaces the previous draw's matrices,
        // so ten instances send 640 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 64, matrices, GL_STREAM_DRAW);
        glDrawElementsInstanced(mode, sm.indexCount, GL_UNSIGNED_INT, offset, count);
        ++drawCalls_;
    } else {
        // Without instancing each matrix costs a draw call of its own, and each one is counted.
        for (int i = 0; i < count; ++i) {
            if (variant.objectToWorld >= 0)
                glUniformMatrix4fv(variant.objectToWorld, 1, GL_FALSE, &matrices[i].m00);
            glDrawElements(mode, sm.indexCount, GL_UNSIGNED_INT, offset);
            ++drawCalls_;
        }
    }
    glBindVertexArray(0);
}

void RenderContext::drawRenderer(Renderer& renderer, Material* material, int subMesh, int pass) {
    Mesh* mesh = renderer.drawnMesh();
    if (mesh == nullptr) return;
    const Matrix4x4 matrix = renderer.localToWorldMatrix();
    const auto& materials = renderer.sharedMaterials();
    // A negative sub-mesh asks for all of them; otherwise the loop runs once.
    const int first = subMesh < 0 ? 0 : subMesh;
    const int last = subMesh < 0 ? mesh->subMeshCount() - 1 : subMesh;
    for (int s = first; s <= last; ++s) {
        Material* m = material;
        // A material passed in replaces the renderer's own for every sub-mesh drawn. Otherwise the
        // index stops at the last material: with two materials, sub-mesh 2 uses min(2, 1) = 1.
        // Null entries draw nothing.
        if (m == nullptr && !materials.empty())
            m = materials[std::min<std::size_t>(static_cast<std::size_t>(s), materials.size() - 1)].get();
        if (m != nullptr) drawMesh(*mesh, s, &matrix, 1, *m, renderer.propertyBlock(), false, pass);
    }
}

void RenderContext::blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                         Material* material, int pass) {
    auto from = resolve(source);
    auto to = resolve(destination);
    // Copying a texture onto itself would read and write the same pixels, so it is skipped like a
    // missing end.
    if (!from || !to || from == to) return;
    if (!blitTriangle_) {
        // One triangle whose inside covers clip space from corner to corner: no seam along a
        // diagonal, and the uv reach 0..1 exactly over the target.
        blitTriangle_ = std::make_shared<Mesh>("BlitTriangle");
        blitTriangle_->setVertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
        blitTriangle_->setUV({{0, 0}, {0, 2}, {2, 0}});
        blitTriangle_->setTriangles({0, 1, 2});
    }
    static std::shared_ptr<Material> copy;
    // Without a material the plain copy shader is used. Its material is made on first use and
    // kept, and the caller's pass is replaced by 0.
    if (material == nullptr) {
        if (!copy) copy = std::make_shared<Material>(Shader::find("Qelt/Blit"));
        material = copy.get();
        pass = 0;
    }
    const int passes = material->shader() ? material->shader()->passCount() : 1;
    if (pass >= passes) return;
    // Kept as owning handles, since setRenderTarget(to) overwrites both members.
    const auto previous = current_;
    const auto previousSet = currentSet_;
    // Binding the destination first also lets the previous target be the source: bindProperties
    // refuses to sample whatever is current.
    setRenderTarget(to);
    MaterialPropertyBlock block;
    // The block takes precedence over the material, so the source reaches the shader without
    // changing a material that others may share.
    block.setTexture("_MainTex", ShaderTexture{nullptr, from});
    const Matrix4x4 identity = Matrix4x4::identity;
    blitting_ = true;
    // A negative pass runs all of them in order: with two passes, -1 draws 0 and 1, while 1 draws
    // only the second.
    for (int p = pass < 0 ? 0 : pass; p < (pass < 0 ? passes : pass + 1); ++p)
        drawMesh(*blitTriangle_, 0, &identity, 1, *material, &block, false, p);
    blitting_ = false;
    // A set is restored as a whole; rebinding its first texture alone would lose the others.
    if (previousSet)
        setRenderTargets(previousSet);
    else if (previous != to)
        setRenderTarget(previous);
}

// Runs the commands strictly in the order recorded. Targets, matrices, globals, keywords and
// culling stay as one command leaves them, so each affects those after it.
void RenderContext::execute(const CommandBuffer& list) {
    using Kind = RenderCommand::Kind;
    for (const RenderCommand& c : list.commands()) {
        switch (c.kind) {
            case Kind::SetRenderTarget:
                setRenderTarget(c.target);
                break;
            case Kind::SetRenderTargets:
                // For this command the source field carries the depth target.
                setRenderTargets(c.targets, c.source);
                break;
            case Kind::ClearRenderTarget:
                clear(c.clearDepth, c.clearColor, c.color);
                break;
            case Kind::SetViewProjectionMatrices:
                setViewProjection(c.view, c.projection);
                break;
            case Kind::DrawRenderer:
                if (Renderer* r = c.renderer.get()) drawRenderer(*r, c.material.get(), c.subMesh, c.pass);
                break;
            case Kind::DrawMesh:
            case Kind::DrawMeshInstanced:
                if (c.mesh && c.material)
                    drawMesh(*c.mesh, c.subMesh, c.matrices.data(), c.count, *c.material,
                             c.properties.isEmpty() ? nullptr : &c.properties,
                             c.kind == Kind::DrawMeshInstanced, c.pass);
                break;
            case Kind::DrawMeshInstancedIndirect:
                // The count field carries the byte offset into the argument buffer here, not a
                // number of instances.
                if (c.mesh && c.material && c.buffer)
                    drawMeshIndirect(*c.mesh, c.subMesh, *c.material,
                                     c.properties.isEmpty() ? nullptr : &c.properties, *c.buffer, c.count);
                break;
            case Kind::Blit:
                blit(c.source, c.target, c.material.get(), c.pass);
                break;
            case Kind::SetGlobalFloat:
                Shader::globals().setFloat(c.nameId, c.value);
                break;
            case Kind::SetGlobalVector:
                Shader::globals().setVector(c.nameId, c.vector);
                break;
            case Kind::SetGlobalMatrix:
                // The matrix travels in the command's view field.
                Shader::globals().setMatrix(c.nameId, c.view);
                break;
            case Kind::SetGlobalTexture:
                // The identifier is resolved now, so the global keeps this texture even if the
                // temporary's ID is given to another one later.
                Shader::globals().setTexture(c.nameId, ShaderTexture{nullptr, resolve(c.target)});
                break;
            case Kind::EnableShaderKeyword:
                Shader::enableKeyword(c.keyword);
                break;
            case Kind::DisableShaderKeyword:
                Shader::disableKeyword(c.keyword);
                break;
            case Kind::SetInvertCulling:
                invertCulling_ = c.flag;
                break;
            case Kind::GetTemporaryRT: {
                // Negative sizes divide the camera's pixel size, as -2 asks for half of it.
                const int baseW =
                    camera_ != nullptr ? camera_->pixelWidth() : (current_ ? current_->width() : 1);
                const int baseH =
                    camera_ != nullptr ? camera_->pixelHeight() : (current_ ? current_->height() : 1);
                // Whole-number division: -4 with a camera 1366 pixels wide gives 341. Positive
                // sizes are used as they are.
                const int w = c.width < 0 ? baseW / -c.width : c.width;
                const int h = c.height < 0 ? baseH / -c.height : c.height;
                // A second request under the same ID hands back the earlier texture first;
                // overwriting the entry would lose it without a release.
                if (auto it = temporaries_.find(c.nameId); it != temporaries_.end())
                    RenderTexture::releaseTemporary(it->second);
                temporaries_[c.nameId] = RenderTexture::getTemporary(w, h, c.depthBits, c.format);
                break;
            }
            case Kind::ReleaseTemporaryRT:
                // Releasing an ID that is not held does nothing. Erasing the entry keeps endCamera
                // from releasing the texture a second time.
                if (auto it = temporaries_.find(c.nameId); it != temporaries_.end()) {
                    RenderTexture::releaseTemporary(it->second);
                    temporaries_.erase(it);
                }
                break;
        }
    }
}

}  // namespace qelt
