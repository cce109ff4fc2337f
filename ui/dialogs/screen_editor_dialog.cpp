/*
 * Edits one screen's settings and its communication route in a modal dialog. All values live in
 * rules_, built from the context's info, comm, index and table. Widgets write into rules_ from
 * user signals, and showScreen and showRoute copy rules_ back into the widgets. Both set updating_
 * meanwhile, so the handlers that check it do not store the values being shown. Choosing a model,
 * size, special mode or route kind goes through rules_ and then redraws. The route rows are shown
 * or hidden by route kind and by the by-name flag. runScreenEditor copies info and comm back into
 * the context only when the dialog is accepted.
 */
#include "ui/dialogs/screen_editor_dialog.h"

#include "base/texts.h"
#include "controller/fonts/font_setting.h"
#include "screens/models.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/font_setting_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace lumivo::ui {
namespace {

// The route kinds in the order the list shows them.
constexpr std::array<std::uint8_t, 5> kCommOrder = {kCommSerial, kCommNetwork, kCommRelayNet,
                                                    kCommRelayGprs, kCommGprsDtu};
// Paired by index with kCommOrder: entry i names the route kind kCommOrder[i].
constexpr std::array<int, 5> kCommNames = {text::kCommSerialName, text::kCommNetworkName,
                                           text::kCommRelayNetName, text::kCommRelayGprsName,
                                           text::kCommGprsDtuName};
// Offered baud rates. A rate read from a file that is not listed is added to the list by
// SelectValue rather than replaced.
constexpr std::array<std::int32_t, 7> kBauds = {115200, 57600, 38400, 19200, 9600, 4800, 2400};
// The found device's ID text fills the whole field, so the route's lookup compares all of it.
constexpr std::size_t kFoundNameMax = sizeof(tagCommInfo{}.GPRSID) - 1;

// Unlike the password dialogs' helper, this one takes a text id and adds no mnemonic.
QLabel* Buddy(int textId, QWidget* field) {
    auto* label = new QLabel(Text(textId));
    label->setBuddy(field);
    return label;
}

// Selects the item carrying `value`, adding it first when the list does not offer it, so that
// a value read from a file is shown, not silently replaced.
void SelectValue(QComboBox* box, int value, const QString& textWhenAdded) {
    // For example, a stored width of 100 that the model does not list is appended as item "100"
    // with data 100 and selected. A later call finds it with findData and adds nothing.
    int row = box->findData(value);
    if (row < 0) {
        box->addItem(textWhenAdded, value);
        row = box->count() - 1;
    }
    box->setCurrentIndex(row);
}

// The pattern accepts partial input while typing, such as "192.168." It allows one to three
// digits, then up to three groups of a dot and zero to three digits. It limits each group's
// length, not its value.
QLineEdit* QuadEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    static const QRegularExpression quad(QStringLiteral(R"(^(\d{1,3})(\.\d{0,3}){0,3}$)"));
    edit->setValidator(new QRegularExpressionValidator(quad, edit));
    return edit;
}

} // namespace

// rules_ dereferences ctx.table, so the table must not be null; runScreenEditor supplies an empty
// one when the context has none. A negative index marks a new screen, and the title then gets the
// new-screen suffix.
ScreenEditorDialog::ScreenEditorDialog(const ScreenEditorContext& ctx, QWidget* parent)
    : QDialog(parent), services_(ctx.services), rules_(ctx.info, ctx.comm, ctx.index, *ctx.table) {
    QString title = Text(text::kScreenEditorTitle);
    if (ctx.index < 0) title += QStringLiteral(" => ") + Text(text::kNewScreenSuffix);
    setWindowTitle(title);

    auto* form = new QFormLayout;
    buildScreenFields(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* columns = new QHBoxLayout;
    columns->addLayout(form);
    columns->addWidget(buildRouteGroup(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addStretch();
    layout->addWidget(buttons);

    // Tab follows the rows as they are shown, not the order the fields were made in.
    QWidget* order[] = {model_,      id_,         name_,  width_,    height_, color_,
                        fontButton_, special_,    parts_, commType_, byName_, port_,
                        baud_,       domain_,     ip_,    search_,   ipPort_, idCode_,
                        deviceId_,   searchById_, user_,  password_};
    // Chains each widget to the next: model → id → … → password, and then OK.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    setTabOrder(password_, buttons->button(QDialogButtonBox::Ok));

    // The widgets are filled only after all handlers are connected. Combo handlers use activated,
    // which fires only on user choice, so filling does not write back. Handlers on toggled and
    // valueChanged check updating_ instead.
    showScreen();
    showRoute();
    model_->setFocus();
}

void ScreenEditorDialog::buildScreenFields(QFormLayout* form) {
    model_ = new QComboBox(this);
    // Each item's data is the model code that onModel passes to ChooseModel.
    for (const ScreenModel& m : ScreenModels())
        model_->addItem(FromBytes(m.name), m.code);
    id_ = new QSpinBox(this);
    // Not guarded by updating_: showScreen's setValue fires valueChanged too, so a stored number
    // outside 1–254 is written back as the clamped spin value.
    id_->setRange(1, 254);
    name_ = new QLineEdit(this);
    name_->setMaxLength(static_cast<int>(kEditorNameMax));
    width_ = new QComboBox(this);
    height_ = new QComboBox(this);
    color_ = new QComboBox(this);
    font_ = new QLabel(this);
    fontButton_ = new QToolButton(this);
    fontButton_->setText(QStringLiteral("..."));
    special_ = new QComboBox(this);
    special_->addItem(Text(text::kSpecialNone));
    special_->addItem(Text(text::kSpecialRotate));
    special_->addItem(Text(text::kSpecialParts));
    parts_ = new QToolButton(this);
    parts_->setText(QStringLiteral("..."));

    auto pair = [](QWidget* main, QWidget* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(main, 1);
        row->addWidget(button);
        return row;
    };
    form->addRow(Buddy(text::kFieldModel, model_), model_);
    form->addRow(Buddy(text::kFieldId, id_), id_);
    form->addRow(Buddy(text::kFieldName, name_), name_);
    form->addRow(Buddy(text::kFieldWidth, width_), width_);
    form->addRow(Buddy(text::kFieldHeight, height_), height_);
    form->addRow(Buddy(text::kFieldColor, color_), color_);
    form->addRow(Buddy(text::kFieldFont, fontButton_), pair(font_, fontButton_));
    form->addRow(Buddy(text::kFieldSpecial, special_), pair(special_, parts_));

    // Model, size and colour changes come through rules_ and, except colour, are redrawn from
    // rules_, so widgets only ever show what rules_ kept.
    connect(model_, &QComboBox::activated, this, &ScreenEditorDialog::onModel);
    connect(id_, &QSpinBox::valueChanged, this,
            [this](int v) { rules_.Info().NUMBER = static_cast<std::uint8_t>(v); });
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& t) { rules_.SetName(t.toStdString()); });
    connect(width_, &QComboBox::activated, this, [this](int row) {
        rules_.ChooseWidth(static_cast<std::uint16_t>(width_->itemData(row).toInt()));
        // A value from the file outside the model's list may snap: show what was kept.
        showScreen();
    });
    connect(height_, &QComboBox::activated, this, [this](int row) {
        rules_.ChooseHeight(static_cast<std::uint16_t>(height_->itemData(row).toInt()));
        showScreen();
    });
    connect(color_, &QComboBox::activated, this, [this](int row) {
        rules_.Info().COLOR = static_cast<std::uint16_t>(color_->itemData(row).toInt());
    });
    connect(special_, &QComboBox::activated, this, &ScreenEditorDialog::onSpecial);
    connect(parts_, &QToolButton::clicked, this, &ScreenEditorDialog::editParts);
    connect(fontButton_, &QToolButton::clicked, this, &ScreenEditorDialog::editFont);
}

QWidget* ScreenEditorDialog::buildRouteGroup() {
    auto* group = new QGroupBox(Text(text::kCommunication), this);
    commType_ = new QComboBox(group);
    for (std::size_t i = 0; i < kCommOrder.size(); ++i)
        commType_->addItem(Text(kCommNames[i]), kCommOrder[i]);
    byName_ = new QCheckBox(Text(text::kByName), group);
    port_ = new QComboBox(group);
    // Item data is zero-based: "COM1" carries 0, "COM99" carries 98, matching portIndex.
    for (int i = 1; i <= 99; ++i)
        port_->addItem(QStringLiteral("COM%1").arg(i), i - 1);
    baud_ = new QComboBox(group);
    for (std::int32_t b : kBauds)
        baud_->addItem(QString::number(b), b);
    deviceId_ = new QLineEdit(group);
    // Each text cap is one less than the tagCommInfo array size, the same limit the edit handler
    // passes to Utf8Cut. The widget counts characters, while Utf8Cut counts bytes.
    deviceId_->setMaxLength(static_cast<int>(sizeof(tagCommInfo{}.GPRSID) - 1));
    ip_ = QuadEdit(group);
    ipPort_ = new QSpinBox(group);
    ipPort_->setRange(0, 65535);
    idCode_ = QuadEdit(group);
    domain_ = new QLineEdit(group);
    domain_->setMaxLength(static_cast<int>(sizeof(tagCommInfo{}.DOMAIN) - 1));
    user_ = new QLineEdit(group);
    user_->setMaxLength(static_cast<int>(sizeof(tagCommInfo{}.USERNAME) - 1));
    password_ = new QLineEdit(group);
    password_->setMaxLength(static_cast<int>(sizeof(tagCommInfo{}.PASSWORD) - 1));
    search_ = new QToolButton(group);
    search_->setText(QStringLiteral("..."));
    searchById_ = new QToolButton(group);
    searchById_->setText(QStringLiteral("..."));

    // ipRow_ and deviceRow_ wrap a field with its search button, so hiding the row hides both
    // together.
    route_ = new QFormLayout(group);
    route_->addRow(Buddy(text::kFieldCommType, commType_), commType_);
    route_->addRow(QString(), byName_);
    route_->addRow(Buddy(text::kFieldPort, port_), port_);
    route_->addRow(Buddy(text::kFieldBaud, baud_), baud_);
    route_->addRow(Buddy(text::kFieldDomain, domain_), domain_);
    ipRow_ = new QWidget(group);
    auto* ipRow = new QHBoxLayout(ipRow_);
    ipRow->setContentsMargins(0, 0, 0, 0);
    ipRow->addWidget(ip_, 1);
    ipRow->addWidget(search_);
    route_->addRow(Buddy(text::kFieldIpAddress, ip_), ipRow_);
    route_->addRow(Buddy(text::kFieldPort, ipPort_), ipPort_);
    route_->addRow(Buddy(text::kFieldIdCode, idCode_), idCode_);
    deviceRow_ = new QWidget(group);
    auto* deviceRow = new QHBoxLayout(deviceRow_);
    deviceRow->setContentsMargins(0, 0, 0, 0);
    deviceRow->addWidget(deviceId_, 1);
    deviceRow->addWidget(searchById_);
    route_->addRow(Buddy(text::kFieldDeviceId, deviceId_), deviceRow_);
    route_->addRow(Buddy(text::kFieldUser, user_), user_);
    route_->addRow(Buddy(text::kFieldPassword, password_), password_);

    connect(commType_, &QComboBox::activated, this, [this](int row) {
        rules_.ChooseCommType(static_cast<std::uint8_t>(commType_->itemData(row).toInt()));
        showRoute();
    });
    // setChecked in showRoute emits toggled. Without the updating_ check, that would store the
    // flag and re-enter showRoute.
    connect(byName_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) return;
        rules_.Comm().hostFlag = on ? 1 : 0;
        showRoute();
    });
    connect(port_, &QComboBox::activated, this, [this](int row) {
        rules_.Comm().portIndex = static_cast<std::uint8_t>(port_->itemData(row).toInt());
    });
    connect(baud_, &QComboBox::activated, this,
            [this](int row) { rules_.Comm().baud = baud_->itemData(row).toInt(); });
    // Text fields are stored only when the user edits them: a value read from a file in
    // another code page stays byte for byte.
    connect(deviceId_, &QLineEdit::textEdited, this, [this](const QString& t) {
        SetFieldText(rules_.Comm().GPRSID, Utf8Cut(t, sizeof(tagCommInfo{}.GPRSID) - 1));
    });
    connect(domain_, &QLineEdit::textEdited, this, [this](const QString& t) {
        SetFieldText(rules_.Comm().DOMAIN, Utf8Cut(t, sizeof(tagCommInfo{}.DOMAIN) - 1));
    });
    connect(user_, &QLineEdit::textEdited, this, [this](const QString& t) {
        SetFieldText(rules_.Comm().USERNAME, Utf8Cut(t, sizeof(tagCommInfo{}.USERNAME) - 1));
    });
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& t) {
        SetFieldText(rules_.Comm().PASSWORD, Utf8Cut(t, sizeof(tagCommInfo{}.PASSWORD) - 1));
    });
    connect(ip_, &QLineEdit::textEdited, this,
            [this](const QString& t) { rules_.Comm().IPADDR = ParseDottedQuad(t.toStdString()); });
    connect(idCode_, &QLineEdit::textEdited, this,
            [this](const QString& t) { rules_.Comm().IDCODE = ParseDottedQuad(t.toStdString()); });
    // setValue in showRoute emits valueChanged; the updating_ check keeps that from being written
    // back.
    connect(ipPort_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!updating_) rules_.Comm().IPPORT = static_cast<std::uint16_t>(v);
    });
    // Both buttons share one slot; searchController decides from commType and hostFlag what the
    // found controller fills in.
    connect(search_, &QToolButton::clicked, this, &ScreenEditorDialog::searchController);
    connect(searchById_, &QToolButton::clicked, this, &ScreenEditorDialog::searchController);
    return group;
}

// Rebuilt on every showScreen, so a model change immediately replaces the offered widths, heights
// and colours. The current value is then selected, or added, by SelectValue.
void ScreenEditorDialog::fillSizeLists() {
    const tagScreenInfo& info = rules_.Info();
    width_->clear();
    for (std::uint16_t w : OfferedWidths(info.MODEL))
        width_->addItem(QString::number(w), w);
    height_->clear();
    for (std::uint16_t h : OfferedHeights(info.MODEL))
        height_->addItem(QString::number(h), h);
    color_->clear();
    for (std::uint16_t c : ScreenModelOrFallback(info.MODEL).colors)
        color_->addItem(FromBytes(ColorTypeName(c)), c);
}

void ScreenEditorDialog::showScreen() {
    updating_ = true;
    const tagScreenInfo& info = rules_.Info();
    // A model code missing from ScreenModels is shown in hex, padded to four digits. For example,
    // code 6699 appears as "0x1a2b".
    SelectValue(model_, info.MODEL,
                QStringLiteral("0x%1").arg(info.MODEL, 4, 16, QLatin1Char('0')));
    id_->setValue(info.NUMBER);
    // Once the user has typed in the name field, their text stays. Otherwise the stored bytes are
    // shown, so reading a screen does not rewrite a name through SetName.
    if (!name_->isModified()) name_->setText(FromBytes(FieldText(info.SCRNAME)));
    fillSizeLists();
    SelectValue(width_, info.WIDTH, QString::number(info.WIDTH));
    SelectValue(height_, info.HEIGHT, QString::number(info.HEIGHT));
    const std::string_view colorName = ColorTypeName(info.COLOR);
    SelectValue(color_, info.COLOR,
                colorName.empty() ? QString::number(info.COLOR) : FromBytes(colorName));
    const auto charsets = FontSettingRules::charsetNames(services_.extendedAsciiName);
    // FONTLIB is an index into the charset names. An index past the end is shown as its number.
    font_->setText(info.FONTLIB < charsets.size() ? FromBytes(charsets[info.FONTLIB])
                                                  : QString::number(info.FONTLIB));
    special_->setEnabled(rules_.SpecialAvailable());
    // The combo rows are added as None, Rotate, Parts, so the enum's numeric value is the row.
    // onSpecial relies on the same order when it casts the row back.
    special_->setCurrentIndex(static_cast<int>(rules_.Special()));
    parts_->setEnabled(rules_.Special() == SpecialMode::Parts);
    updating_ = false;
}

// Maps a field or button to the form row that holds it. A search button also needs its own
// visibility, because its row can be shown while the button is hidden.
bool ScreenEditorDialog::routeFieldShown(QWidget* field) const {
    QWidget* row = field == search_ || field == ip_             ? ipRow_
                   : field == searchById_ || field == deviceId_ ? deviceRow_
                                                                : field;
    const bool button = field == search_ || field == searchById_;
    return route_->isRowVisible(row) && (!button || !field->isHidden());
}

void ScreenEditorDialog::showRoute() {
    updating_ = true;
    const tagCommInfo& comm = rules_.Comm();
    const int row = commType_->findData(comm.commType);
    // If the stored kind is not in kCommOrder, findData gives -1 and the combo shows no selection.
    commType_->setCurrentIndex(row);
    const bool byName = comm.hostFlag != 0;
    byName_->setChecked(byName);
    SelectValue(port_, comm.portIndex, QStringLiteral("COM%1").arg(comm.portIndex + 1));
    SelectValue(baud_, comm.baud, QString::number(comm.baud));
    deviceId_->setText(FromBytes(FieldText(comm.GPRSID)));
    domain_->setText(FromBytes(FieldText(comm.DOMAIN)));
    user_->setText(FromBytes(FieldText(comm.USERNAME)));
    password_->setText(FromBytes(FieldText(comm.PASSWORD)));
    ip_->setText(QString::fromStdString(DottedQuad(comm.IPADDR)));
    idCode_->setText(QString::fromStdString(DottedQuad(comm.IDCODE)));
    ipPort_->setValue(comm.IPPORT);

    // For example, network with by-name set shows the by-name box, the port and the device row
    // (with searchById_ if the service exists). It hides the IP row and the ID code. Serial shows
    // only the port and baud rows beside the kind.
    const std::uint8_t t = comm.commType;
    const bool serial = t == kCommSerial;
    const bool dtu = t == kCommGprsDtu;
    const bool net = t == kCommNetwork;
    const bool relay = t == kCommRelayNet || t == kCommRelayGprs;
    route_->setRowVisible(byName_, net || relay);
    route_->setRowVisible(port_, serial);
    route_->setRowVisible(baud_, serial);
    route_->setRowVisible(ipRow_, (net || relay) && !byName);
    route_->setRowVisible(domain_, relay && byName);
    route_->setRowVisible(ipPort_, net || relay);
    route_->setRowVisible(idCode_, net && !byName);
    route_->setRowVisible(deviceRow_, dtu || (net && byName) || relay);
    // The controller search finds controllers on the network: the direct network route only.
    const bool canSearch = net && static_cast<bool>(services_.searchController);
    search_->setVisible(canSearch && !byName);
    searchById_->setVisible(canSearch && byName);
    route_->setRowVisible(user_, relay);
    route_->setRowVisible(password_, relay);
    updating_ = false;
}

// A model change can alter size, colour and route values in rules_, so both halves are redrawn.
void ScreenEditorDialog::onModel(int row) {
    rules_.ChooseModel(static_cast<std::uint16_t>(model_->itemData(row).toInt()));
    showScreen();
    showRoute();
}

// Choosing Parts opens the parts editor at once. Cancelling it leaves SPECIAL as it was.
void ScreenEditorDialog::onSpecial(int row) {
    const auto mode = static_cast<SpecialMode>(row);
    rules_.ChooseSpecial(mode);
    showScreen();
    if (mode == SpecialMode::Parts) editParts();
}

void ScreenEditorDialog::editParts() {
    const tagScreenInfo& info = rules_.Info();
    // A route with no SPECIAL text starts the editor from "p:". A cancelled editor stores nothing.
    const std::string current = rules_.Comm().SPECIAL.value_or(std::string("p:"));
    if (auto text = runPartsEditor(this, info.WIDTH, info.HEIGHT, current, services_))
        rules_.Comm().SPECIAL = *text;
}

void ScreenEditorDialog::editFont() {
    tagScreenInfo& info = rules_.Info();
    // "Auto detect" asks the controller over the route as edited so far.
    std::unique_ptr<FontInfoReader> reader;
    // The reader may stay null when no factory is provided; the dialog then gets nullptr. It is
    // owned here and outlives exec.
    if (services_.fontInfoReader) reader = services_.fontInfoReader(info, rules_.Comm());
    FontSettingDialog dialog({info.FONTLIB, info.ASCSIZEM, info.EXTSIZEM}, services_.fontFolder,
                             services_.extendedAsciiName, reader.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    info.FONTLIB = static_cast<std::uint16_t>(dialog.values().fontlib);
    info.ASCSIZEM = static_cast<std::uint16_t>(dialog.values().ascSizeMask);
    info.EXTSIZEM = static_cast<std::uint16_t>(dialog.values().extSizeMask);
    showScreen();
}

// This runs only from a visible search button, which requires the service. On the network route
// with by-name set, it stores the found name, cut to kFoundNameMax bytes, and the IP. Otherwise it
// stores only the IP.
void ScreenEditorDialog::searchController() {
    const auto found = services_.searchController(this);
    if (!found) return;
    tagCommInfo& comm = rules_.Comm();
    if (comm.commType == kCommNetwork && comm.hostFlag) {
        SetFieldText(comm.GPRSID, std::string_view(found->name).substr(0, kFoundNameMax));
        comm.IPADDR = found->ip;
    } else {
        comm.IPADDR = found->ip;
    }
    showRoute();
}

// A prompt from rules_ means the values are refused: it is shown as a warning and the dialog stays
// open.
void ScreenEditorDialog::accept() {
    if (auto prompt = rules_.Accept()) {
        ShowMessage(this, FromBytes(prompt->text), FromBytes(prompt->title), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

bool runScreenEditor(QWidget* parent, ScreenEditorContext& ctx) {
    const CScreenData empty;
    if (!ctx.table) ctx.table = &empty;
    ScreenEditorDialog dialog(ctx, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        ctx.info = dialog.rules().Info();
        ctx.comm = dialog.rules().Comm();
    }
    if (ctx.table == &empty) ctx.table = nullptr;
    return accepted;
}

} // namespace lumivo::ui
