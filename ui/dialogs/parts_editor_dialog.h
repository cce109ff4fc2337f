#pragma once
// "Setting part(s) of screen": the parts of a screen that are not shown, as a list and as a
// picture on which parts are drawn, moved and resized with the mouse.
#include "screens/screen_parts.h"
#include "ui/dialogs/dialogs.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace lumivo::ui {

// The picture: the screen in black, parts grey, the selected part darker. A press outside
// every part draws a new one; a press inside a part selects and moves it; a press on the
// selected part's bottom-right corner resizes it.
class PartsCanvas : public QWidget {
    Q_OBJECT
public:
    PartsCanvas(int width, int height, QWidget* parent = nullptr);
    void setParts(const std::vector<tagBLOCK>* parts, int selected);
    // Screen pixel under a widget position, and the widget rectangle of a part.
    QPoint toScreen(QPoint widgetPos) const;
    QPoint toWidget(QPoint screenPos) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void partPressed(int index);
    // A new part drawn (index -1) or a part moved / resized.
    void partChanged(int index, tagBLOCK part);
    void partDrawn(tagBLOCK part);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Drag { None, Draw, Move, Resize };
    double scale() const;
    QPoint origin() const;
    int partAt(QPoint screenPos) const;

    int width_;
    int height_;
    const std::vector<tagBLOCK>* parts_ = nullptr;
    int selected_ = -1;
    Drag drag_ = Drag::None;
    QPoint start_;
    tagBLOCK startPart_{};
    tagBLOCK drawing_{};
};

class PartsEditorDialog : public QDialog {
    Q_OBJECT
public:
    PartsEditorDialog(int width, int height, const std::string& partsText,
                      const DialogServices& services, QWidget* parent = nullptr);

    // The parts text of the rows ("p:" and one group per row).
    std::string partsText() const { return FormatParts(parts_); }
    const std::vector<tagBLOCK>& parts() const { return parts_; }
    int selectedRow() const { return selected_; }

    QTreeWidget* list() const { return list_; }
    PartsCanvas* canvas() const { return canvas_; }
    QSpinBox* xBox() const { return x_; }
    QSpinBox* yBox() const { return y_; }
    QSpinBox* wBox() const { return w_; }
    QSpinBox* hBox() const { return h_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* quickButton() const { return quick_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* exportButton() const { return export_; }

private:
    void fillList();
    void select(int row);
    void showSelected();
    void setPart(int row, const tagBLOCK& part);
    void onFieldEdited();
    void onNew();
    void onDelete();
    void onQuick();
    void onImport();
    void onExport();

    int width_;
    int height_;
    DialogServices services_;
    std::vector<tagBLOCK> parts_;
    int selected_ = -1;
    bool updating_ = false;

    QTreeWidget* list_;
    PartsCanvas* canvas_;
    QSpinBox* x_;
    QSpinBox* y_;
    QSpinBox* w_;
    QSpinBox* h_;
    QPushButton* new_;
    QPushButton* delete_;
    QPushButton* quick_;
    QPushButton* import_;
    QPushButton* export_;
};

} // namespace lumivo::ui
