/*
 * Plays the preview in passes. loadProgram builds the windows of one program from the flat list,
 * and loadItem gives a window a content source and an effect. render composes the background,
 * every window and its border on the canvas. advance steps effects, holds pages for their stay
 * time, and moves to the next page or item or decides what an ended window does. run repeats these
 * passes, gated by waitForDueWork, and moves on once every window is finished; all timing is
 * TickClock deadlines.
 */
#include "preview/player/play_engine.h"

#include "preview/effects/effect_catalog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace lumivo {

namespace {
// A step lasts 5 x SPEED + 10 ms; the editors store SPEED 0 to 99.
constexpr int32_t kMaxSpeed = 99;
// Live items step every 250 ms; animations step every 100 ms unless a page carries its own frame
// delay.
constexpr uint32_t kLiveDelayMs = 250;
constexpr uint32_t kAnimationDelayMs = 100;

// Example: SPEED 0 gives 10 ms per step, and SPEED 99 gives 505 ms.
uint32_t stepDelay(int32_t speed) {
    return static_cast<uint32_t>(5 * speed + 10);
}
} // namespace

// By default sources come from the process-wide registry and the random draw uses wall-clock
// seconds.
PlayEngine::PlayEngine(ScreenCanvas& canvas, TickClock& clock)
    : canvas_(canvas), clock_(clock), factory_(makeContentSource),
      randomTime_([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

// Only resets state; nothing plays until run or loadProgram.
void PlayEngine::setList(PlayList list, int32_t marker) {
    list_ = std::move(list);
    marker_ = marker;
    program_ = 0;
    programChanges_ = 0;
    windows_.clear();
    background_.reset();
}

bool PlayEngine::waitForStop(uint32_t ms, const std::function<bool()>& stopRequested) {
    if (stopRequested()) return true;
    clock_.sleep(ms);
    return stopRequested();
}

void PlayEngine::run(const std::function<bool()>& stopRequested) {
    program_ = 0;
    loadProgram();
    // Each pass sleeps 5 ms, waits for a due window, draws the current steps, then advance
    // prepares the next steps.
    while (!waitForStop(5, stopRequested)) {
        if (!waitForDueWork(stopRequested)) break;
        render();
        advance();
        if (callbacks_.frameReady) callbacks_.frameReady();
        if (programFinished()) nextProgram();
        // A program with no windows never counts as finished, so the loop idles in 5 ms sleeps
        // until stop instead of cycling programs.
        if (windows_.empty()) {
            while (!waitForStop(5, stopRequested)) {
            }
            break;
        }
    }
    // Reached on every exit, including a stop during a wait.
    if (callbacks_.playingEnded) callbacks_.playingEnded();
    background_.reset();
    windows_.clear();
}

// Waits until some window that still plays (or loops) is due, at most 20 ms; false when stop
// was asked for meanwhile.
bool PlayEngine::waitForDueWork(const std::function<bool()>& stopRequested) {
    const uint32_t limit = makeDeadline(clock_.now(), 20);
    for (;;) {
        bool any = false, due = false;
        const uint32_t now = clock_.now();
        for (const PlayWindow& w : windows_) {
            // Windows without an effect, and finished windows that do not loop, are ignored; a
            // finished looping window still counts.
            if (!w.step || ((w.flags & kFlagFinished) && w.waitType != kWaitLoop)) continue;
            any = true;
            if (deadlinePassed(w.deadline, now)) {
                due = true;
                break;
            }
        }
        // With nothing to wait for, a single 5 ms pause and then a pass, unless stop was asked
        // for.
        if (!any) return !waitForStop(5, stopRequested);
        if (due) return true;
        if (waitForStop(5, stopRequested)) return false;
        // The wait is capped near 20 ms, so passes keep coming even when no window is due.
        if (deadlinePassed(limit, clock_.now())) return true;
    }
}

void PlayEngine::loadProgram() {
    canvas_.clear(ScreenCanvas::Which::Both);
    windows_.clear();
    // The reserve keeps `window`, a pointer to windows_.back(), valid across later emplace_back
    // calls, since at most kMaxWindows are added.
    windows_.reserve(kMaxWindows);
    background_.reset();
    // A negative index means there is no program at program_, so the screen stays cleared with no
    // windows.
    const std::ptrdiff_t start = ProgramIndex(list_, program_);
    if (start < 0) return;
    PlayWindow* window = nullptr;
    for (size_t i = static_cast<size_t>(start); i < list_.size(); ++i) {
        const tagPrgItem& e = list_[i];
        if (e.level == LEVEL_PROGRAM) {
            // A second PROGRAM element begins the next program and ends this one's elements.
            if (i != static_cast<size_t>(start)) break;
            // A failed or absent load leaves background_ empty, so the gaps between windows are
            // black.
            if (e.program.BACKGRD[0] != '\0' && backgroundLoader_) {
                Surface picture(canvas_.width(), canvas_.height());
                if (backgroundLoader_(e, picture)) background_ = std::move(picture);
            }
        } else if (e.level == LEVEL_AREA) {
            // The slots hold ten windows; a list from elsewhere may hold more: they are left out.
            window = nullptr;
            // `window` was already cleared, so the actors of a skipped area are dropped too.
            if (windows_.size() >= kMaxWindows) continue;
            openWindow(e);
            window = &windows_.back();
        } else if (e.level == LEVEL_ACTOR) {
            // Actors before any area, and actors of undefined kind, are skipped.
            if (!window || e.actor.ACTTYPE == ACT_UNDEFINED) continue;
            const int32_t pos = static_cast<int32_t>(i);
            // The first actor is loaded at once. When marker_ is a later actor of the same window,
            // that actor is loaded instead and the window turns repeating, so it plays only the
            // marked item.
            if (window->first < 0) {
                window->first = window->last = pos;
                if (pos == marker_) window->state = kWindowRepeating;
                loadItem(*window, pos, true);
            } else {
                window->last = pos;
                if (pos == marker_) {
                    window->state = kWindowRepeating;
                    loadItem(*window, pos, true);
                }
            }
        }
    }
}

void PlayEngine::openWindow(const tagPrgItem& area) {
    PlayWindow& w = windows_.emplace_back();
    w.x = area.area.LEFT;
    w.y = area.area.TOP;
    w.w = area.area.WIDTH;
    w.h = area.area.HEIGHT;
    w.waitType = area.area.WAITTYPE;
    w.border = area.area.BORDER;
    const tagPrgItem* atMarker = ElementAt(list_, marker_);
    // When the marker is an actor, every window starts stopped, and only the window holding it
    // becomes repeating in loadProgram.
    w.state = atMarker && atMarker->level == LEVEL_ACTOR ? kWindowStopped : kWindowPlaying;
    // A window larger than the screen is drawn clipped; its surface never needs to be larger
    // than the screen.
    w.surface = Surface(std::min<int>(w.w, canvas_.width()), std::min<int>(w.h, canvas_.height()));
    w.borderAnimator = BorderAnimator(static_cast<uint8_t>(w.border));
}

void PlayEngine::bindEffect(PlayWindow& w) {
    w.fx.surface = &w.surface;
    // With nothing loaded, the effect runs over blankPage, which is filled with the item's
    // BGCOLOR.
    if (w.loadResult == kLoadNothing || !w.source) {
        w.fx.page = &w.blankPage;
        w.fx.pageWidth = w.blankPage.width();
        w.fx.pageHeight = w.blankPage.height();
        w.fx.pageBlank = true;
        return;
    }
    // Called again before each step, because nextPage and loadItem change the page and its extent.
    const ContentPage& page = w.source->page();
    w.fx.page = &page.image;
    w.fx.pageWidth = page.extentWidth;
    w.fx.pageHeight = page.extentHeight;
    w.fx.pageBlank = page.blank;
}

void PlayEngine::pick(PlayWindow& w) {
    bindEffect(w);
    // The screen type and the seconds feed the effect's start, including any random choice.
    w.step = effects::startPage(w.fx, canvas_.type(), randomTime_());
}

void PlayEngine::loadItem(PlayWindow& w, int32_t position, bool atProgramLoad) {
    const tagPrgItem& item = list_[static_cast<size_t>(position)];
    const uint32_t now = clock_.now();
    const Rgb background = rgbFromColorRef(item.actor.BGCOLOR);
    w.current = position;
    // Only at program load is the surface cleared; items loaded later start over what the previous
    // item left.
    if (atProgramLoad) w.surface.fill(background);
    w.source = factory_ ? factory_(item) : nullptr;
    if (!w.source) w.source = std::make_unique<EmptyContentSource>();
    w.loadResult = w.source->load(item, w.surface.width(), w.surface.height(), canvas_.color());
    w.colorKey = w.loadResult == kLoadNothing ? -1 : w.source->colorKey();
    if (w.loadResult == kLoadNothing)
        w.blankPage = Surface(w.surface.width(), w.surface.height(), background);
    w.fx.background = background;
    // Live items and animations run with no effect code and always loop; only live items keep
    // ACTTIME as their stay.
    if (w.loadResult == kLoadLive || w.loadResult == kLoadAnimation) {
        const bool live = w.loadResult == kLoadLive;
        w.fx.code = 0;
        w.speed = 0;
        w.deadline = makeDeadline(now, live ? kLiveDelayMs : kAnimationDelayMs);
        w.stay = live ? item.actor.ACTTIME : 0;
        w.waitType = kWaitLoop;
    } else {
        w.fx.code = item.actor.SHOWTYPE;
        w.speed = std::min<int32_t>(item.actor.SPEED, kMaxSpeed);
        w.stay = item.actor.ACTTIME;
        // Items loaded by advance keep the already-passed deadline, so their first step is due on
        // the next pass.
        if (atProgramLoad) w.deadline = makeDeadline(now, stepDelay(w.speed));
    }
    pick(w);
    w.redraw = 1;
    // The border restarts its phase only at program load, not on each item change.
    if (atProgramLoad) w.borderAnimator.start(now);
    ++w.loads;
}

void PlayEngine::render() {
    const uint32_t now = clock_.now();
    {
        // Black, or the background, wherever no opaque window is about to be presented.
        std::lock_guard lock(canvas_.mutex());
        // For each row, the spans covered by visible opaque windows are sorted and the gaps
        // between them get background or black. Example: width 100 with spans [10,40) and [30,60)
        // fills [0,10) and [60,100); the max covers the overlap.
        Surface& d = canvas_.drawing();
        for (int y = 0; y < d.height(); ++y) {
            std::array<std::pair<int, int>, kMaxWindows> spans;
            int count = 0;
            for (const PlayWindow& w : windows_) {
                // Keyed windows do not count as cover, so their key-coloured pixels show black or
                // the background beneath.
                if (w.state == kWindowHidden || w.colorKey >= 0 || y < w.y ||
                    y >= w.y + w.surface.height())
                    continue;
                const int x0 = std::max(w.x, 0), x1 = std::min(w.x + w.surface.width(), d.width());
                if (x0 < x1 && count < kMaxWindows) spans[size_t(count++)] = {x0, x1};
            }
            std::sort(spans.begin(), spans.begin() + count);
            int x = 0;
            auto gap = [&](int from, int to) {
                if (from >= to) return;
                if (background_)
                    std::memcpy(d.row(y) + from * 3, background_->row(y) + from * 3,
                                static_cast<size_t>(to - from) * 3);
                else
                    std::memset(d.row(y) + from * 3, 0, static_cast<size_t>(to - from) * 3);
            };
            for (int i = 0; i < count; ++i) {
                gap(x, spans[size_t(i)].first);
                x = std::max(x, spans[size_t(i)].second);
            }
            gap(x, d.width());
        }
    }
    for (PlayWindow& w : windows_) {
        if (w.state == kWindowHidden) continue;
        // The surface covers the window's whole rectangle, so an opaque window needs no black
        // fill underneath; a keyed one was given black or the background above.
        if (w.state != kWindowStopped && w.redraw && w.step) {
            bindEffect(w);
            w.step(&w.fx);
        }
        canvas_.present(w.surface, w.x, w.y, w.colorKey);
        // The border is drawn after presenting, on top of the window, and only for patterns 1 to
        // 4.
        if (w.borderAnimator.pattern() >= 1 && w.borderAnimator.pattern() <= 4) {
            std::lock_guard lock(canvas_.mutex());
            w.borderAnimator.drawFrame(canvas_.drawing(), w.x, w.y, w.w, w.h, now);
        }
    }
    canvas_.flush();
}

int32_t PlayEngine::nextItemAfter(const PlayWindow& w, int32_t position) const {
    // The search never leaves this window's items, nor the list.
    for (int32_t i = position + 1; i <= w.last && i < static_cast<int32_t>(list_.size()); ++i) {
        const tagPrgItem& e = list_[static_cast<size_t>(i)];
        if (e.level == LEVEL_ACTOR && e.actor.ACTTYPE != ACT_UNDEFINED) return i;
    }
    return -1;
}

void PlayEngine::advance() {
    const uint32_t now = clock_.now();
    for (PlayWindow& w : windows_) {
        // redraw is set again only when a step, page or item change happens in this pass.
        w.redraw = 0;
        // Stopped and hidden windows are marked finished on every pass.
        if (w.state == kWindowStopped || w.state == kWindowHidden) {
            w.flags = kFlagFinished;
            continue;
        }
        if (!w.step || !deadlinePassed(w.deadline, now)) continue;
        // The effect is still running: take the next step after the speed's delay.
        if (!w.fx.done) {
            ++w.fx.step;
            w.redraw = 1;
            w.deadline = makeDeadline(now, stepDelay(w.speed));
            continue;
        }
        // A finished effect first holds for ACTTIME seconds unless it is a scroll or the stay is
        // 0, for example 3 gives 3000 ms. When the hold ends, the flag is cleared and play moves
        // on.
        if (w.flags & kFlagStaying) {
            w.flags &= ~kFlagStaying;
        } else if (w.stay != 0 && !effects::isAnyScroll(w.fx.code)) {
            w.flags |= kFlagStaying;
            w.deadline = makeDeadline(now, static_cast<uint32_t>(w.stay) * 1000u);
            continue;
        }
        w.fx.step = 0;
        // With no further page, play falls through to the end of the item.
        if (w.loadResult != kLoadNothing && w.source && w.source->nextPage()) {
            // The page about to go on screen is held for its own frame delay (timing it by the
            // page going off would show every GIF frame for its predecessor's delay).
            if (w.source->page().frameDelayMs != 0)
                w.deadline = makeDeadline(now, w.source->page().frameDelayMs);
            w.redraw = 1;
            pick(w);
            continue;
        }
        // The item has ended.
        if (w.state == kWindowRepeating) {
            loadItem(w, w.current, false);
            continue;
        }
        const int32_t next = nextItemAfter(w, w.current);
        if (next >= 0) {
            loadItem(w, next, false);
            continue;
        }
        // Assigning the flags clears kFlagStaying. kFlagFinished stays set even when the window
        // loops below, so a looping window still lets the program finish.
        w.flags = kFlagFinished;
        bool everyFinished = true;
        for (const PlayWindow& o : windows_)
            everyFinished = everyFinished && (o.flags & kFlagFinished);
        // When every window is finished, or the wait type is still, the window freezes on its last
        // picture. A looping window restarts at its first item; otherwise it is hidden and its
        // rectangle filled.
        if (everyFinished || w.waitType == kWaitStill) {
            w.state = kWindowStopped;
        } else if (w.waitType == kWaitLoop) {
            loadItem(w, w.first, false);
        } else {
            w.state = kWindowHidden;
            canvas_.fill(w.x, w.y, w.w, w.h);
        }
    }
}

bool PlayEngine::programFinished() const {
    // With no windows, the program never counts as finished; see run.
    if (windows_.empty()) return false;
    for (const PlayWindow& w : windows_)
        if (!(w.flags & kFlagFinished)) return false;
    return true;
}

void PlayEngine::nextProgram() {
    ++program_;
    // Past the last program, play wraps back to program 0.
    if (ProgramIndex(list_, program_) < 0) program_ = 0;
    ++programChanges_;
    if (callbacks_.programChanged) callbacks_.programChanged(program_);
    loadProgram();
}

// --- fitting pictures ------------------------------------------------------------------------

namespace {
// Nearest-pixel scaling of `s` into a w x h box at (left, top), clipped to the page, with each
// byte XORed with 0xFF when inverting. Example: a 4-wide picture drawn 8 wide maps dx 5 to sx 2.
void drawScaled(const Surface& s, Surface& page, int left, int top, int w, int h, bool invert) {
    if (w <= 0 || h <= 0 || s.empty()) return;
    const uint8_t x = invert ? 0xFF : 0;
    // Rows and columns that fall above or left of the page are skipped by starting at -top and
    // -left.
    for (int dy = std::max(0, -top); dy < h && top + dy < page.height(); ++dy) {
        const int sy = static_cast<int>(int64_t{dy} * s.height() / h);
        const uint8_t* src = s.row(sy);
        uint8_t* dst = page.row(top + dy);
        for (int dx = std::max(0, -left); dx < w && left + dx < page.width(); ++dx) {
            const int sx = static_cast<int>(int64_t{dx} * s.width() / w);
            uint8_t* p = dst + (left + dx) * 3;
            p[0] = src[sx * 3] ^ x;
            p[1] = src[sx * 3 + 1] ^ x;
            p[2] = src[sx * 3 + 2] ^ x;
        }
    }
}
void drawAt(const Surface& s, Surface& page, int left, int top, bool invert) {
    drawScaled(s, page, left, top, s.width(), s.height(), invert);
}
} // namespace

void fitPicture(const Surface& s, Surface& page, int mode, bool invert) {
    const int W = page.width(), H = page.height(), Sw = s.width(), Sh = s.height();
    if (s.empty() || page.empty()) return;
    switch (mode) {
    case 0:
        // A picture larger than the page gets negative offsets and is clipped evenly on both
        // sides.
        drawAt(s, page, (W - Sw) / 2, (H - Sh) / 2, invert);
        break;
    case 1: {
        // Zoom keeps the aspect ratio. Example: a 200x200 picture on a 100x50 page gives rw 2 and
        // rh 4, so left = (100 - 50) * 0.5 = 25, and it is drawn 50x50 at (25, 0).
        const double rw = double(Sw) / W, rh = double(Sh) / H;
        int left = 0, top = 0;
        if (rh < rw)
            top = std::max(0, static_cast<int>((H - Sh / rw) * 0.5));
        else if (rh > rw)
            left = std::max(0, static_cast<int>((W - Sw / rh) * 0.5));
        drawScaled(s, page, left, top, W - 2 * left, H - 2 * top, invert);
        break;
    }
    case 2:
        drawScaled(s, page, 0, 0, W, H, invert);
        break;
    case 3:
        // Tiles start at the origin, and the last row and column are clipped by drawScaled.
        for (int j = 0; j * Sh < H; ++j)
            for (int i = 0; i * Sw < W; ++i)
                drawAt(s, page, i * Sw, j * Sh, invert);
        break;
    default:
        // Any other mode draws the picture at natural size at the top-left corner.
        drawAt(s, page, 0, 0, invert);
        break;
    }
}

} // namespace lumivo
