/*
 * Keeps the two process-wide tools behind one mutex; the getters return a shared_ptr copy, so a
 * caller's tool stays alive even if another thread replaces or clears it meanwhile.
 */
#include "controller/make/media_tools.h"

#include <mutex>

namespace lumivo::make {

namespace {
std::mutex g_mutex;
std::shared_ptr<VideoConverter> g_converter;
std::shared_ptr<AnimationMaker> g_maker;
} // namespace

void setVideoConverter(std::shared_ptr<VideoConverter> c) {
    const std::lock_guard lock(g_mutex);
    g_converter = std::move(c);
}
void setAnimationMaker(std::shared_ptr<AnimationMaker> m) {
    const std::lock_guard lock(g_mutex);
    g_maker = std::move(m);
}
std::shared_ptr<VideoConverter> videoConverter() {
    const std::lock_guard lock(g_mutex);
    return g_converter;
}
std::shared_ptr<AnimationMaker> animationMaker() {
    const std::lock_guard lock(g_mutex);
    return g_maker;
}

} // namespace lumivo::make
