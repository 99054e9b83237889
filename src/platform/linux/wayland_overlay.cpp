#include "platform/linux/wayland_overlay.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "platform/linux/wayland_overlay_session.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace moravin {

namespace {

constexpr const char* kNamespace = "moravin";

OverlayBuffer* newBuffer(wl_shm* shm, QSize size, OverlayOutput& owner);

void bufferRelease(void* data, wl_buffer*) {
    auto* buffer = static_cast<OverlayBuffer*>(data);
    buffer->busy = false;
    // A change that found both buffers with the compositor is drawn now.
    OverlayOutput& output = *buffer->owner;
    if (output.dirty && !output.frame) output.session->draw(output);
}
const wl_buffer_listener kBufferListener = {bufferRelease};

void frameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* output = static_cast<OverlayOutput*>(data);
    wl_callback_destroy(callback);
    output->frame = nullptr;
    if (output->dirty) output->session->draw(*output);
}
const wl_callback_listener kFrameListener = {frameDone};

void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                    std::uint32_t width, std::uint32_t height) {
    auto* output = static_cast<OverlayOutput*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    output->logicalSize = QSize(int(width), int(height));
    output->configured = width > 0 && height > 0;
    output->dirty = true;
    output->session->draw(*output);
}

void layerClosed(void* data, zwlr_layer_surface_v1*) {
    // The compositor shows it no more (its output is going): take it down, keep the output.
    auto* output = static_cast<OverlayOutput*>(data);
    if (output->frame) wl_callback_destroy(output->frame);
    output->frame = nullptr;
    zwlr_layer_surface_v1_destroy(output->layer);
    wl_surface_destroy(output->surface);
    output->layer = nullptr;
    output->surface = nullptr;
    output->configured = false;
}
const zwlr_layer_surface_v1_listener kLayerListener = {layerConfigure, layerClosed};

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}
void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void outputDone(void* data, wl_output*) {
    auto* output = static_cast<OverlayOutput*>(data);
    output->described = true;
    if (output->session->covering && !output->layer) output->session->cover(*output);
}
void outputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<OverlayOutput*>(data)->scale = std::max(1, factor);
}
void outputName(void* data, wl_output*, const char* name) {
    static_cast<OverlayOutput*>(data)->name = name ? name : "";
}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

void registryGlobal(void* data, wl_registry* registry, std::uint32_t global, const char* interface,
                    std::uint32_t version) {
    auto* session = static_cast<WaylandOverlay::Session*>(data);
    const std::string name = interface;
    if (name == wl_compositor_interface.name) {
        session->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, global, &wl_compositor_interface, std::min(version, 4u)));
    } else if (name == wl_shm_interface.name) {
        session->shm =
            static_cast<wl_shm*>(wl_registry_bind(registry, global, &wl_shm_interface, 1));
    } else if (name == zwlr_layer_shell_v1_interface.name) {
        session->shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, global, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
    } else if (name == wl_seat_interface.name && !session->seat) {
        BindOverlaySeat(*session, global, version);
    } else if (name == wl_output_interface.name) {
        auto output = std::make_unique<OverlayOutput>();
        output->session = session;
        output->global = global;
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, global, &wl_output_interface, std::min(version, 4u)));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        session->outputs.push_back(std::move(output));
    }
}

void registryGlobalRemove(void* data, wl_registry*, std::uint32_t global) {
    auto* session = static_cast<WaylandOverlay::Session*>(data);
    auto& outputs = session->outputs;
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [global](const auto& o) { return o->global == global; }),
                  outputs.end());
}
const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

OverlayBuffer* newBuffer(wl_shm* shm, QSize size, OverlayOutput& owner) {
    auto buffer = std::make_unique<OverlayBuffer>();
    buffer->owner = &owner;
    buffer->size = size;
    buffer->stride = size.width() * 4;
    buffer->bytes = std::size_t(buffer->stride) * std::size_t(size.height());
    const int fd = memfd_create("moravin-overlay", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(buffer->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    buffer->data = data;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(buffer->bytes));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), buffer->stride,
                                               WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
    return buffer.release();
}

}  // namespace

OverlayBuffer::~OverlayBuffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data) munmap(data, bytes);
}

OverlayOutput::~OverlayOutput() {
    if (frame) wl_callback_destroy(frame);
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
    buffers = {};
    if (output) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(output)) >= 3)
            wl_output_release(output);
        else
            wl_output_destroy(output);
    }
}

WaylandOverlay::Session::~Session() {
    notifier.reset();
    outputs.clear();
    if (pointer) wl_pointer_destroy(pointer);
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (seat) wl_seat_destroy(seat);
    if (shell) zwlr_layer_shell_v1_destroy(shell);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    if (display) {
        wl_display_flush(display);
        wl_display_disconnect(display);
    }
}

void WaylandOverlay::Session::cover(OverlayOutput& output) {
    output.surface = wl_compositor_create_surface(compositor);
    output.layer = zwlr_layer_shell_v1_get_layer_surface(
        shell, output.surface, output.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kNamespace);
    zwlr_layer_surface_v1_add_listener(output.layer, &kLayerListener, &output);
    zwlr_layer_surface_v1_set_anchor(
        output.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(output.layer, 0, 0);
    // Over the panels' exclusive zones too, to the output's very edges.
    zwlr_layer_surface_v1_set_exclusive_zone(output.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        output.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(output.surface);
    flush();
}

void WaylandOverlay::Session::draw(OverlayOutput& output) {
    if (!output.configured || output.frame || !paint) return;
    const QSize size = output.logicalSize * output.scale;
    OverlayBuffer* target = nullptr;
    for (auto& slot : output.buffers) {
        if (slot && slot->busy) continue;
        if (!slot || slot->size != size) slot.reset(newBuffer(shm, size, output));
        target = slot.get();
        break;
    }
    if (!target) return;  // both with the compositor: drawn once one comes back
    output.dirty = false;
    QImage image(static_cast<uchar*>(target->data), size.width(), size.height(), target->stride,
                 QImage::Format_RGB32);
    {
        QPainter painter(&image);
        paint(output.name, painter, size);
    }
    wl_surface_set_buffer_scale(output.surface, output.scale);
    wl_surface_attach(output.surface, target->buffer, 0, 0);
    wl_surface_damage(output.surface, 0, 0, output.logicalSize.width(),
                      output.logicalSize.height());
    output.frame = wl_surface_frame(output.surface);
    wl_callback_add_listener(output.frame, &kFrameListener, &output);
    wl_surface_commit(output.surface);
    target->busy = true;
    flush();
}

void WaylandOverlay::Session::flush() {
    wl_display_flush(display);
}

void WaylandOverlay::Session::post(const std::function<void()>& handler) {
    if (handler) QTimer::singleShot(0, qApp, handler);
}

WaylandOverlay::WaylandOverlay() = default;
WaylandOverlay::~WaylandOverlay() = default;

bool WaylandOverlay::start(OverlayPainter paint, OverlayInput input) {
    stop();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    auto session = std::make_unique<Session>();
    session->display = wl_display_connect(nullptr);
    if (!session->display) return false;
    session->registry = wl_display_get_registry(session->display);
    wl_registry_add_listener(session->registry, &kRegistryListener, session.get());
    // The globals, then what each bound output says of itself.
    if (wl_display_roundtrip(session->display) < 0 || wl_display_roundtrip(session->display) < 0)
        return false;
    if (!session->compositor || !session->shm || !session->shell) return false;
    // An output is matched to the program's window on it by name (wl_output 4): a compositor
    // that names none gets the full-screen windows instead.
    for (const auto& output : session->outputs)
        if (output->name.empty()) return false;
    session->paint = std::move(paint);
    session->input = std::move(input);
    session->covering = true;
    for (auto& output : session->outputs)
        if (output->described) session->cover(*output);
    Session* reading = session.get();
    session->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(session->display),
                                                          QSocketNotifier::Read);
    QObject::connect(session->notifier.get(), &QSocketNotifier::activated, [this, reading] {
        if (wl_display_dispatch(reading->display) < 0) {
            // The compositor went away; Qt's own connection ends the program.
            reading->notifier->setEnabled(false);
            QTimer::singleShot(0, qApp, [this] { stop(); });
            return;
        }
        reading->flush();
    });
    session_ = std::move(session);
    return true;
}

void WaylandOverlay::changed() {
    if (!session_) return;
    for (auto& output : session_->outputs) {
        output->dirty = true;
        session_->draw(*output);
    }
}

void WaylandOverlay::stop() {
    session_.reset();
}

}  // namespace moravin
