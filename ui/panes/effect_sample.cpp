/*
 * Plays a transition effect on a small square and shows every effect that way in a gallery.
 * EffectSample builds two checkered pages, starts the preview's effect steps on one page, and on
 * each 20 ms timer tick runs one step, copies the surface rows into a QImage and repaints. When
 * the effect reports done it waits kPauseSteps ticks, swaps pages and starts the effect again, so
 * it loops for as long as the widget is shown. EffectGroups sorts the effect list into six titled
 * groups, and EffectGalleryDialog gives each entry a checkable button carrying a running sample,
 * closing with the index that was clicked.
 */
#include "ui/panes/effect_sample.h"

#include "preview/effects/effects.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

namespace lumivo::ui {

namespace {

// Two pages the sample alternates between, so every pass shows the effect bringing in a
// different picture.
Surface MakePage(int side, int variant) {
    // Variant 0 and variant 1 use different colour pairs, so the two pages are easy to tell apart
    // while one replaces the other.
    const Rgb a = variant == 0 ? Rgb{255, 0, 0} : Rgb{0, 200, 0};
    const Rgb b = variant == 0 ? Rgb{255, 255, 0} : Rgb{0, 90, 255};
    Surface s(side, side, Rgb{});
    // Checker squares are `band` pixels wide and never narrower than 2: side 64 gives 8, side 32
    // gives 4, and side 8 gives 2. Squares where (x/band + y/band) is even are coloured, and the
    // others keep the Rgb{} fill. A coloured pixel takes a or b by diagonal stripe, so with side
    // 64 the pixels where x+y is 0..31 get b and those where it is 32..63 get a.
    const int band = std::max(2, side / 8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (((x / band) + (y / band)) % 2 == 0)
                s.setPixel(x, y, ((x + y) / (side / 2)) % 2 ? a : b);
    return s;
}

// Counted only while fx.done is set, so the finished page stays up for this many timer ticks
// before the next pass begins.
constexpr int kPauseSteps = 25; // half a second at 20 ms

} // namespace

// Declared only in the source, so the header needs no effect types. fx points at `surface` as its
// output and at one of `pages` as its input. `step` is the function returned by startPage, `page`
// is 0 or 1, and `pause` counts ticks after the effect is done.
struct EffectSample::State {
    Surface surface;
    Surface pages[2];
    effects::EffectWindow fx;
    effects::EffectStep step = nullptr;
    int page = 0;
    int pause = 0;
};

EffectSample::EffectSample(std::uint16_t screenType, int side, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<State>()), screenType_(screenType), side_(side),
      timer_(new QTimer(this)) {
    setFixedSize(side, side);
    state_->surface = Surface(side, side);
    state_->pages[0] = MakePage(side, 0);
    state_->pages[1] = MakePage(side, 1);
    // advance copies surface.stride() bytes into each scan line of this image, so the Surface row
    // layout must fit a 3-byte-per-pixel RGB888 line of `side` pixels.
    frame_ = QImage(side, side, QImage::Format_RGB888);
    frame_.fill(Qt::black);
    // The timer is only started by setRunning, which showEvent calls, so a sample that was never
    // shown never ticks.
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, &EffectSample::advance);
    // Sets up `step` at once, so advance and paintEvent have a valid effect and frame even before
    // any code is chosen.
    setEffect(0);
}

EffectSample::~EffectSample() = default;

void EffectSample::setEffect(std::uint16_t code) {
    code_ = code;
    State& s = *state_;
    s.surface.fill(Rgb{});
    s.page = 0;
    s.pause = 0;
    // A fresh EffectWindow clears the done flag and step counter left by the previous effect. Only
    // the fields set below carry over into the new run.
    s.fx = effects::EffectWindow{};
    s.fx.surface = &s.surface;
    s.fx.page = &s.pages[0];
    s.fx.pageWidth = side_;
    s.fx.pageHeight = side_;
    s.fx.code = code;
    // The current time in seconds is passed as the last argument of startPage, both here and on
    // every restart in advance.
    s.step = effects::startPage(s.fx, screenType_, static_cast<int64_t>(std::time(nullptr)));
    // Draws the first step immediately rather than waiting up to one timer interval.
    advance();
}

void EffectSample::advance() {
    State& s = *state_;
    // No step function means startPage gave nothing to run, so the frame stays as it is.
    if (!s.step) return;
    if (s.fx.done) {
        // Counts ticks after the effect is done. On the 25th tick (about 500 ms) the pause resets
        // and the other page is started.
        if (++s.pause < kPauseSteps) return;
        s.pause = 0;
        // Toggles 0 and 1. The surface is not cleared, so the new pass brings the other page in
        // over the picture that is still showing.
        s.page ^= 1;
        s.fx.page = &s.pages[s.page];
        s.fx.code = code_;
        s.step = effects::startPage(s.fx, screenType_, static_cast<int64_t>(std::time(nullptr)));
    }
    s.step(&s.fx);
    // The step counter only advances while the effect runs, so the effect steps see consecutive
    // step numbers starting from the value startPage left.
    if (!s.fx.done) ++s.fx.step;
    for (int y = 0; y < side_; ++y)
        std::memcpy(frame_.scanLine(y), s.surface.row(y), s.surface.stride());
    update();
}

void EffectSample::setRunning(bool running) {
    if (running)
        timer_->start();
    else
        timer_->stop();
}

void EffectSample::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), frame_);
}

// The timer runs only while the widget is visible, so the samples in hidden or scrolled-away parts
// of a closed gallery do no work.
void EffectSample::showEvent(QShowEvent*) {
    setRunning(true);
}

void EffectSample::hideEvent(QHideEvent*) {
    setRunning(false);
}

// The tests are tried in order and the first match wins: the random flag, code 0 and "Blink" names
// go to group 0 before the scroll check runs, and scrolls are tested before any name prefix.
// Anything left over lands in "Patterns" (group 5). Each list index is pushed exactly once, so
// every entry appears in one group only, and a group may end up empty.
std::vector<EffectGroup> EffectGroups() {
    std::vector<EffectGroup> groups = {
        {"Instant and random", {}},
        {"Open and expand", {}},
        {"Shift and slide", {}},
        {"Scroll", {}},
        {"Shapes", {}},
        {"Patterns", {}},
    };
    for (int i = 0; i < effects::kEffectListCount; ++i) {
        const auto e = effects::effectEntry(i);
        const std::string_view n = e.name;
        std::size_t g = 5;
        if (e.code == effects::kRandomFlag || e.code == 0 || n.starts_with("Blink"))
            g = 0;
        else if (effects::isAnyScroll(e.code))
            g = 3;
        else if (n.starts_with("Open") || n.starts_with("Expand"))
            g = 1;
        else if (n.starts_with("Shift") || n.starts_with("Slide") || n.starts_with("Scrape") ||
                 n.starts_with("Drop"))
            g = 2;
        else if (n.starts_with("Rectangle") || n.starts_with("Corner") || n.starts_with("Round") ||
                 n.starts_with("Windmill") || n.starts_with("Slewing"))
            g = 4;
        groups[g].listIndexes.push_back(i);
    }
    return groups;
}

EffectGalleryDialog::EffectGalleryDialog(std::uint16_t screenType, int currentIndex,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Transitions"));
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    constexpr int kColumns = 6;
    constexpr int kSide = 64;
    // Each group gets a box with a 6-column grid. The n-th entry of a group goes to row n/6,
    // column n%6, so n = 7 lands at row 1, column 1.
    for (const EffectGroup& g : EffectGroups()) {
        auto* box = new QGroupBox(tr(g.title));
        auto* grid = new QGridLayout(box);
        int n = 0;
        for (int index : g.listIndexes) {
            auto* cell = new QWidget;
            auto* cv = new QVBoxLayout(cell);
            cv->setContentsMargins(2, 2, 2, 2);
            auto* button = new QToolButton;
            // The object name "effect<index>" lets a button be found by its list index.
            button->setObjectName(QStringLiteral("effect%1").arg(index));
            button->setCheckable(true);
            button->setChecked(index == currentIndex);
            // The sample sits 3 px inside a 70 px button. It ignores the mouse, so every click
            // reaches the button and calls choose.
            auto* sample = new EffectSample(screenType, kSide, button);
            sample->setEffect(effects::effectEntry(index).code);
            sample->move(3, 3);
            sample->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFixedSize(kSide + 6, kSide + 6);
            connect(button, &QToolButton::clicked, this, [this, index] { choose(index); });
            // The name is a string_view, so its explicit size is passed rather than relying on a
            // terminating null.
            auto* label = new QLabel(QString::fromLatin1(
                effects::effectEntry(index).name.data(),
                static_cast<qsizetype>(effects::effectEntry(index).name.size())));
            label->setWordWrap(true);
            label->setFixedWidth(kSide + 30);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            cv->addWidget(button, 0, Qt::AlignHCenter);
            cv->addWidget(label);
            grid->addWidget(cell, n / kColumns, n % kColumns);
            ++n;
        }
        v->addWidget(box);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    resize(760, 560);
}

// Accepting ends exec. If the dialog is closed any other way, chosenIndex keeps -1.
void EffectGalleryDialog::choose(int index) {
    chosen_ = index;
    accept();
}

} // namespace lumivo::ui
