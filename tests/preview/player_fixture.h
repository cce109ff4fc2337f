#pragma once
// Play lists built in code, content sources that stand in for the renderers (solid pages whose
// count, colour and timing come from the item), and a stepped-clock run of the play loop.
#include "base/tick_clock.h"
#include "playbill/prg_item.h"
#include "preview/player/play_engine.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumivo::test {

// Item fields the stand-in sources read: FNTCOLOR the first page's colour (each later page adds
// 0x10 to red), TCMODE the page count (at least 1), TXT2IMG the frame delay of animations.
class SolidPages final : public PagedContentSource {
public:
    explicit SolidPages(int result) : result_(result) {}
    int32_t colorKey() const override { return key_; }

protected:
    int loadFirst(const tagPrgItem& item, int w, int h, uint16_t, ContentPage& first) override {
        w_ = w, h_ = h, index_ = 0;
        count_ = std::max<int>(1, item.actor.TCMODE);
        colour_ = rgbFromColorRef(item.actor.FNTCOLOR);
        delay_ = static_cast<uint32_t>(std::max(0, item.actor.TXT2IMG));
        key_ = transparentColorOf(item);
        make(first);
        return result_;
    }
    bool produceNext(ContentPage& next) override {
        if (++index_ >= count_) return false;
        make(next);
        return true;
    }

private:
    void make(ContentPage& p) const {
        Rgb c = colour_;
        c.r = static_cast<uint8_t>(c.r + 0x10 * index_);
        p.image = Surface(w_, h_, c);
        p.extentWidth = w_;
        p.extentHeight = h_;
        p.frameDelayMs = result_ == kLoadAnimation ? delay_ : 0;
    }
    int result_;
    int w_ = 0, h_ = 0, index_ = 0, count_ = 1;
    Rgb colour_;
    uint32_t delay_ = 0;
    int32_t key_ = -1;
};

// Images, text files: pages (1); clocks: live (3); GIFs: animation (4); anything else has no
// renderer and loads nothing.
inline std::unique_ptr<ContentSource> standInSource(const tagPrgItem& item) {
    switch (item.actor.ACTTYPE) {
    case ACT_IMAGE:
    case ACT_TEXTFILE:
        return std::make_unique<SolidPages>(kLoadPages);
    case ACT_CLOCK:
        return std::make_unique<SolidPages>(kLoadLive);
    case ACT_GIF:
        return std::make_unique<SolidPages>(kLoadAnimation);
    default:
        return std::make_unique<EmptyContentSource>();
    }
}

inline tagPrgItem programElement(const char* background = "") {
    tagPrgItem p = NewElement(LEVEL_PROGRAM, nullptr);
    SetFieldText(p.program.BACKGRD, background);
    return p;
}

inline tagPrgItem windowElement(int x, int y, int w, int h, int wait = 1, int border = 0) {
    tagPrgItem a = NewElement(LEVEL_AREA, nullptr);
    a.area.LEFT = static_cast<int16_t>(x);
    a.area.TOP = static_cast<int16_t>(y);
    a.area.WIDTH = static_cast<uint16_t>(w);
    a.area.HEIGHT = static_cast<uint16_t>(h);
    a.area.WAITTYPE = static_cast<uint8_t>(wait);
    a.area.BORDER = static_cast<uint8_t>(border);
    return a;
}

struct ItemSpec {
    uint16_t kind = ACT_IMAGE;
    uint16_t effect = 0;
    uint16_t speed = 0;
    uint16_t stay = 0;          // ACTTIME
    uint32_t colour = 0x0000FF; // 0x00BBGGRR
    int pages = 1;
    int delayMs = 0;
    uint8_t transp = 0;
    uint32_t background = 0;
};

inline tagPrgItem itemElement(const ItemSpec& s) {
    tagPrgItem i = NewElement(LEVEL_ACTOR, nullptr);
    i.contentBlock.reset();
    i.actor.ACTTYPE = s.kind;
    i.actor.SHOWTYPE = s.effect;
    i.actor.SPEED = s.speed;
    i.actor.ACTTIME = s.stay;
    i.actor.FNTCOLOR = s.colour;
    i.actor.TCMODE = static_cast<uint8_t>(s.pages);
    i.actor.TXT2IMG = s.delayMs;
    i.actor.TRANSP = s.transp;
    i.actor.BGCOLOR = s.background;
    return i;
}

struct WindowSnapshot {
    int32_t current, state, flags, loads, step;
};
struct Frame {
    uint32_t t;
    int program;
    std::vector<WindowSnapshot> windows;
};

// The play loop on this thread, with a clock that moves only by the loop's own waits.
struct PlayHarness {
    ManualTickClock clock{1000};
    ScreenCanvas canvas;
    PlayEngine engine{canvas, clock};
    std::vector<Frame> frames;
    std::vector<std::pair<uint32_t, int>> programChanges; // (time, new ordinal)
    std::function<void(PlayHarness&)> onFrame;

    explicit PlayHarness(int w = 64, int h = 32, uint16_t color = 119, uint16_t type = 6) {
        canvas.setUp(type, w, h, color);
        engine.setContentFactory(standInSource);
        engine.setRandomTime([] { return int64_t{0}; });
        PlayerCallbacks cb;
        cb.frameReady = [this] {
            Frame f{clock.now(), engine.currentProgram(), {}};
            for (const PlayWindow& pw : engine.windows())
                f.windows.push_back({pw.current, pw.state, pw.flags, pw.loads, pw.fx.step});
            frames.push_back(std::move(f));
            if (onFrame) onFrame(*this);
        };
        cb.programChanged = [this](int p) { programChanges.push_back({clock.now(), p}); };
        engine.setCallbacks(cb);
    }

    // Plays for `ms` of clock time from now.
    void play(PlayList list, int32_t marker, uint32_t ms) {
        const uint32_t end = clock.now() + ms;
        engine.setList(std::move(list), marker);
        engine.run([&] { return static_cast<int32_t>(clock.now() - end) >= 0; });
    }
    uint32_t elapsed(uint32_t t) const { return t - 1000; }

    // Times (since the start) at which window `w`'s loads count went up.
    std::vector<uint32_t> loadTimes(size_t w) const {
        std::vector<uint32_t> out;
        int last = -1;
        for (const Frame& f : frames) {
            if (w >= f.windows.size()) continue;
            if (f.windows[w].loads != last) out.push_back(elapsed(f.t));
            last = f.windows[w].loads;
        }
        return out;
    }
};

} // namespace lumivo::test
