#pragma once
// The playbill tree's dialogs: the built-in "Import playbill" chooser, "Import to multiple
// screens", "New program" and "Copy from program", with the window layout picture they share.
// Views over the rules of playbill/document/edit_rules.h; the document does the work.
#include "base/geometry.h"
#include "playbill/document/edit_rules.h"
#include "ui/docdialogs/doc_file_chooser.h"

#include <QDialog>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace lumivo::ui {

// The screen in black with each window as a green outline, scaled to the widget; a highlighted
// window is drawn in yellow.
class WindowLayoutPicture : public QWidget {
    Q_OBJECT
public:
    explicit WindowLayoutPicture(QWidget* parent = nullptr);
    void setLayoutOf(int screenWidth, int screenHeight, std::vector<WindowRect> rects);
    const std::vector<WindowRect>& rects() const { return rects_; }
    void setHighlighted(int window); // -1: none
    int highlighted() const { return highlighted_; }
    QSize sizeHint() const override { return {280, 140}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<WindowRect> rects_;
    int highlighted_ = -1;
};

// "Import playbill": the file, its screen next to the current screen's, and "To multiple
// screens". result(): 1 the current screen, 2 also several screens.
class ImportPlaybillDialog : public QDialog {
    Q_OBJECT
public:
    ImportPlaybillDialog(const CPrgListDoc& doc, DocFileChooser chooser, QWidget* parent = nullptr);
    std::string path() const;
    int choice() const;

    QLineEdit* pathField() const { return path_; }
    QPushButton* browseButton() const { return browse_; }
    QLabel* fileInfo() const { return fileInfo_; }
    QCheckBox* multiple() const { return multiple_; }
    QPushButton* ok() const { return ok_; }

private:
    void showFile();

    DocFileChooser chooser_;
    QLineEdit* path_;
    QPushButton* browse_;
    QLabel* fileInfo_;
    QCheckBox* multiple_;
    QPushButton* ok_;
};

// "Import to multiple screens". On OK the document writes the chosen screens' working files;
// when it refuses, its message was shown and the dialog stays open.
class ImportToScreensDialog : public QDialog {
    Q_OBJECT
public:
    ImportToScreensDialog(CPrgListDoc& doc, std::string path, QWidget* parent = nullptr);
    const ImportToScreensResult& result() const { return result_; }

    QListWidget* screens() const { return screens_; }
    QLabel* fileInfo() const { return fileInfo_; }
    QLabel* screenInfo() const { return screenInfo_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* unselectAllButton() const { return unselectAll_; }
    QPushButton* ok() const { return ok_; }

    void accept() override;

private:
    void showChoice();
    void takeChoice();

    CPrgListDoc& doc_;
    ImportToScreensRules rules_;
    ImportToScreensResult result_;
    QListWidget* screens_;
    QLabel* fileInfo_;
    QLabel* screenInfo_;
    QPushButton* selectAll_;
    QPushButton* unselectAll_;
    QPushButton* ok_;
};

// "New program": run with a program selected.
class NewProgramDialog : public QDialog {
    Q_OBJECT
public:
    NewProgramDialog(CPrgListDoc& doc, QWidget* parent = nullptr);

    QRadioButton* copyChoice() const { return copy_; }
    QRadioButton* newChoice() const { return new_; }
    QComboBox* programs() const { return programs_; }
    QListWidget* windowList() const { return windows_; }
    QComboBox* count() const { return count_; }
    WindowLayoutPicture* picture() const { return picture_; }

    void accept() override;

private:
    void showRules();

    CPrgListDoc& doc_;
    NewProgramRules rules_;
    QRadioButton* copy_;
    QRadioButton* new_;
    QComboBox* programs_;
    QListWidget* windows_;
    QComboBox* count_;
    WindowLayoutPicture* picture_;
};

// "Copy from program": run with a program selected.
class CopyFromProgramDialog : public QDialog {
    Q_OBJECT
public:
    CopyFromProgramDialog(CPrgListDoc& doc, IniStore* settings, QWidget* parent = nullptr);

    QComboBox* programs() const { return programs_; }
    QListWidget* windowList() const { return windows_; }
    QRadioButton* layoutOnly() const { return layoutOnly_; }
    QRadioButton* withData() const { return withData_; }
    QPushButton* ok() const { return ok_; }
    WindowLayoutPicture* picture() const { return picture_; }

    void accept() override;

private:
    void showRules();

    CPrgListDoc& doc_;
    IniStore* settings_;
    CopyFromProgramRules rules_;
    QComboBox* programs_;
    QListWidget* windows_;
    QRadioButton* layoutOnly_;
    QRadioButton* withData_;
    QPushButton* ok_;
    WindowLayoutPicture* picture_;
};

// "Copy program from screen" / "Copy window from screen" / "Copy play item from screen": an
// element of another screen's playbill (same family) in place of the selected element of the
// same level. Run with a program, window or play item selected; with a window or item the
// window list chooses the window, and with an item the item list chooses the item.
class CopyFromScreenDialog : public QDialog {
    Q_OBJECT
public:
    CopyFromScreenDialog(CPrgListDoc& doc, QWidget* parent = nullptr);

    QComboBox* screens() const { return screens_; }
    QComboBox* programs() const { return programs_; }
    QListWidget* windowList() const { return windows_; }
    QListWidget* itemList() const { return items_; } // null unless copying a play item
    WindowLayoutPicture* picture() const { return picture_; }
    QPushButton* ok() const { return ok_; }

    void accept() override;

private:
    void showRules();

    CPrgListDoc& doc_;
    CopyFromScreenRules rules_;
    QComboBox* screens_;
    QComboBox* programs_;
    QListWidget* windows_;
    QListWidget* items_ = nullptr;
    WindowLayoutPicture* picture_;
    QPushButton* ok_;
};

// "Window layout": the selected program's window count and the placement of its windows.
// Run with a program selected.
class WindowLayoutDialog : public QDialog {
    Q_OBJECT
public:
    WindowLayoutDialog(CPrgListDoc& doc, QWidget* parent = nullptr);

    QComboBox* count() const { return count_; }
    QRadioButton* keep() const { return keep_; }
    QRadioButton* columns() const { return columns_; }
    QRadioButton* rows() const { return rows_; }
    QListWidget* windowList() const { return windows_; }
    WindowLayoutPicture* picture() const { return picture_; }
    QPushButton* ok() const { return ok_; }

    void accept() override;

private:
    void showRules();

    CPrgListDoc& doc_;
    WindowLayoutRules rules_;
    QComboBox* count_;
    QRadioButton* keep_;
    QRadioButton* columns_;
    QRadioButton* rows_;
    QListWidget* windows_;
    WindowLayoutPicture* picture_;
    QPushButton* ok_;
};

} // namespace lumivo::ui
