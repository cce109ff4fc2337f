#pragma once
// A small animated sample of a transition effect, drawn by the preview's own effect steps, and
// the effect gallery: every effect's sample in a grid, grouped by kind.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

class QTimer;

namespace lumivo::ui {

class EffectSample : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 32;
    static constexpr int kStepMs = 20;
    // screenType chooses the effect steps as the preview would.
    EffectSample(std::uint16_t screenType, int side = kSide, QWidget* parent = nullptr);
    ~EffectSample() override;

    // Restarts with another effect (random: a sample of the first pooled effect).
    void setEffect(std::uint16_t code);
    std::uint16_t effect() const { return code_; }
    // One timer step: draws the next step; after the page is shown a pause, then again.
    void advance();
    const QImage& frame() const { return frame_; }
    void setRunning(bool running);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::uint16_t screenType_;
    std::uint16_t code_ = 0;
    int side_;
    QImage frame_;
    QTimer* timer_;
};

// The gallery: returns the chosen effect's list index, or -1.
class EffectGalleryDialog : public QDialog {
    Q_OBJECT
public:
    EffectGalleryDialog(std::uint16_t screenType, int currentIndex, QWidget* parent = nullptr);
    int chosenIndex() const { return chosen_; }
    // Presses the sample of list entry `index` (tests).
    void choose(int index);

private:
    int chosen_ = -1;
};

// Groups of the gallery: a title and the list indexes of its effects.
struct EffectGroup {
    const char* title;
    std::vector<int> listIndexes;
};
std::vector<EffectGroup> EffectGroups();

} // namespace lumivo::ui
