#pragma once
// "Screen editor": one screen's records. Every rule is ScreenEditorRules'; this view shows the
// record, hands each choice to the rules and shows the record again.
#include "screens/screen_editor.h"
#include "ui/dialogs/dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lumivo::ui {

class ScreenEditorDialog : public QDialog {
    Q_OBJECT
public:
    ScreenEditorDialog(const ScreenEditorContext& ctx, QWidget* parent = nullptr);

    const ScreenEditorRules& rules() const { return rules_; }
    void accept() override;

    // The controls, for tests and screenshots.
    QComboBox* modelBox() const { return model_; }
    QSpinBox* idBox() const { return id_; }
    QLineEdit* nameEdit() const { return name_; }
    QComboBox* widthBox() const { return width_; }
    QComboBox* heightBox() const { return height_; }
    QComboBox* colorBox() const { return color_; }
    QComboBox* specialBox() const { return special_; }
    QToolButton* partsButton() const { return parts_; }
    QToolButton* fontButton() const { return fontButton_; }
    QComboBox* commTypeBox() const { return commType_; }
    QCheckBox* byNameBox() const { return byName_; }
    QComboBox* portBox() const { return port_; }
    QComboBox* baudBox() const { return baud_; }
    QLineEdit* deviceIdEdit() const { return deviceId_; }
    QLineEdit* ipEdit() const { return ip_; }
    QSpinBox* ipPortBox() const { return ipPort_; }
    QLineEdit* idCodeEdit() const { return idCode_; }
    QLineEdit* domainEdit() const { return domain_; }
    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QToolButton* searchButton() const { return search_; }         // beside the IP address
    QToolButton* searchByIdButton() const { return searchById_; } // beside the device ID
    // Whether a route field's row is shown (independent of the dialog being visible).
    bool routeFieldShown(QWidget* field) const;

private:
    void buildScreenFields(QFormLayout* form);
    QWidget* buildRouteGroup();
    void showScreen(); // the record's screen fields into the controls
    void showRoute();  // the record's route into the controls, and which rows show
    void fillSizeLists();
    void onModel(int row);
    void onSpecial(int row);
    void editParts();
    void editFont();
    void searchController();

    DialogServices services_;
    ScreenEditorRules rules_;
    bool updating_ = false;

    QComboBox* model_;
    QSpinBox* id_;
    QLineEdit* name_;
    QComboBox* width_;
    QComboBox* height_;
    QComboBox* color_;
    QLabel* font_;
    QToolButton* fontButton_;
    QComboBox* special_;
    QToolButton* parts_;

    QFormLayout* route_ = nullptr;
    QComboBox* commType_;
    QCheckBox* byName_;
    QComboBox* port_;
    QComboBox* baud_;
    QLineEdit* deviceId_;
    QWidget* ipRow_;
    QWidget* deviceRow_;
    QLineEdit* ip_;
    QSpinBox* ipPort_;
    QLineEdit* idCode_;
    QLineEdit* domain_;
    QLineEdit* user_;
    QLineEdit* password_;
    QToolButton* search_;
    QToolButton* searchById_;
};

} // namespace lumivo::ui
