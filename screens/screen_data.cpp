/*
 * Keeps up to 520 screens in two heap-held parallel arrays plus a count of used entries and the
 * last path. Load resets the table and feeds the file line by line to ScreenFileReader, which
 * fills slots directly through friend access; Save serialises with WriteScreenFileBytes. Remove
 * and the Move operations keep both arrays in step and then call the virtual hooks, so
 * CScreenConfig moves its per-screen run words the same way. Free helpers check sizes and build
 * the labels and route texts the lists show.
 */
#include "screens/screen_data.h"

#include "base/file_access.h"
#include "screens/models.h"
#include "screens/screen_file.h"

#include <algorithm>
#include <memory>
#include <string>

namespace lumivo {

CScreenData::CScreenData()
    : screens_(std::make_unique<std::array<tagScreenInfo, kMaxScreens>>()),
      comms_(std::make_unique<std::array<tagCommInfo, kMaxScreens>>()) {
    // Called from the base constructor, so the OnReset here is CScreenData's own; CScreenConfig
    // clears its words in its own constructor.
    ResetAll();
}

CScreenData::CScreenData(const CScreenData& other)
    : path_(other.path_), count_(other.count_),
      screens_(std::make_unique<std::array<tagScreenInfo, kMaxScreens>>(*other.screens_)),
      comms_(std::make_unique<std::array<tagCommInfo, kMaxScreens>>(*other.comms_)) {}

// Unlike copy construction through CopyFrom(other, false), assignment also takes the path.
CScreenData& CScreenData::operator=(const CScreenData& other) {
    if (this != &other) CopyFrom(other, true);
    return *this;
}

void CScreenData::ResetAll() {
    // Every slot is reset, not only the used ones, so slots at and after Count() stay in the reset
    // state that Remove and the reader rely on.
    screens_->fill(MakeResetScreenInfo());
    comms_->fill(MakeResetCommInfo());
    count_ = 0;
    OnReset();
}

void CScreenData::Clear() {
    ResetAll();
}

bool CScreenData::Load(const std::string& path, bool createDefaultWhenEmpty) {
    ResetAll();
    path_ = path;
    bool changed = false;
    // An unreadable file (missing, a directory, a device, too large) is an empty table.
    std::string bytes;
    // A failed read leaves the table empty and the result false.
    if (!path.empty() && readWholeFile(path, kScreenTableFileLimit, bytes)) {
        ScreenFileReader reader(*this);
        std::string_view data(bytes);
        bool more = true;
        while (more && !data.empty()) {
            // nl is the offset of the line end; when no line end remains it reaches the end of the
            // data, which the check below uses to stop.
            const std::size_t nl = static_cast<std::size_t>(
                FindLineEnd(data.data(), data.data() + data.size()) - data.data());
            // Overlong lines are cut, not split; Feed returns false once the table is full, which
            // ends the loop.
            more = reader.Feed(data.substr(0, std::min(nl, kScreenFileMaxLine)));
            if (nl >= data.size()) break;
            data.remove_prefix(nl + 1);
        }
        // Drops a record whose section the file never closed.
        reader.Finish();
        changed = reader.Changed();
    }
    // CreateDefault acts only on an empty table, so a file that gave records keeps them.
    if (createDefaultWhenEmpty) CreateDefault();
    return changed;
}

bool CScreenData::Save(const std::string& path, std::string* error) {
    // An empty table is never written.
    if (count_ == 0 || path.empty()) return false;
    if (const Status written = writeFileAtomically(path, WriteScreenFileBytes(*this)); !written) {
        if (error) *error = written.error;
        return false;
    }
    // The path is taken only after the write succeeded.
    path_ = path;
    return true;
}

bool CScreenData::Remove(int index) {
    if (index < 0 || index >= count_) return false;
    // Shifts the following entries down one: with count 4 and index 1, slots 2 and 3 move to 1 and
    // 2, and slot 3 is reset.
    for (int i = index; i + 1 < count_; ++i) {
        (*screens_)[Slot(i)] = std::move((*screens_)[Slot(i + 1)]);
        (*comms_)[Slot(i)] = std::move((*comms_)[Slot(i + 1)]);
    }
    --count_;
    (*screens_)[Slot(count_)] = MakeResetScreenInfo();
    (*comms_)[Slot(count_)] = MakeResetCommInfo();
    // Runs after the shift, so the hook sees the same index the entries were removed at.
    OnRemove(index);
    return true;
}

bool CScreenData::MoveUp(int index) {
    if (index < 1 || index >= count_) return false;
    std::swap((*screens_)[Slot(index)], (*screens_)[Slot(index - 1)]);
    std::swap((*comms_)[Slot(index)], (*comms_)[Slot(index - 1)]);
    OnSwap(index, index - 1);
    return true;
}

bool CScreenData::MoveDown(int index) {
    if (index < 0 || index + 1 >= count_) return false;
    std::swap((*screens_)[Slot(index)], (*screens_)[Slot(index + 1)]);
    std::swap((*comms_)[Slot(index)], (*comms_)[Slot(index + 1)]);
    OnSwap(index, index + 1);
    return true;
}

bool CScreenData::Append(const tagScreenInfo& info, const tagCommInfo& comm) {
    if (count_ >= kMaxScreens) return false;
    (*screens_)[Slot(count_)] = info;
    (*comms_)[Slot(count_)] = comm;
    ++count_;
    return true;
}

// Copies only the two arrays, count and path; no hook runs, so a CScreenConfig keeps its own run
// words.
void CScreenData::CopyFrom(const CScreenData& other, bool withPath) {
    if (this == &other) return;
    *screens_ = *other.screens_;
    *comms_ = *other.comms_;
    count_ = other.count_;
    if (withPath) path_ = other.path_;
}

bool CScreenData::CreateDefault() {
    if (count_ != 0) return false;
    (*screens_)[0] = tagScreenInfo{};
    (*comms_)[0] = tagCommInfo{};
    count_ = 1;
    return true;
}

bool CScreenData::HasIdProblem(std::uint16_t type) const {
    if (!IsKestrelType(type)) return false;
    // NUMBER is a byte, so 256 flags cover every value; the flags span all families, so equal
    // NUMBERs in two families also count.
    bool seen[256] = {};
    for (int i = 0; i < count_; ++i) {
        const std::uint8_t n = Screen(i).NUMBER;
        if (n == 0 || n == 255 || seen[n]) return true;
        seen[n] = true;
    }
    return false;
}

bool CScreenData::HasGprsWithoutId() const {
    for (int i = 0; i < count_; ++i)
        if (Comm(i).commType == kCommGprsDtu && FieldText(Comm(i).GPRSID).empty()) return true;
    return false;
}

// Only NUMBERs of screens with the same TYPE count as used. Example: number 3, used {1, 4}: 4 is
// taken, so the scan returns 2.
std::uint8_t CScreenData::NextFreeNumber(std::uint8_t number, std::uint16_t type) const {
    bool used[256] = {};
    for (int i = 0; i < count_; ++i)
        if (Screen(i).TYPE == type) used[Screen(i).NUMBER] = true;
    // Computed in int, so 254 and 255 wrap to 1 instead of overflowing the byte.
    const int next = number >= 254 ? 1 : number + 1;
    if (!used[next]) return static_cast<std::uint8_t>(next);
    for (int n = 1; n <= 254; ++n)
        if (!used[n]) return static_cast<std::uint8_t>(n);
    return 0;
}

int CScreenData::IndexOfNth(std::uint16_t type, int n) const {
    if (n < 0) return -1;
    for (int i = 0; i < count_; ++i)
        if (Screen(i).TYPE == type && n-- == 0) return i;
    return -1;
}

std::int32_t CScreenConfig::RunWord(int index) const {
    // Out-of-range reads give 0 and out-of-range writes are dropped.
    return index >= 0 && index < kMaxScreens ? words_[static_cast<std::size_t>(index)] : 0;
}

void CScreenConfig::SetRunWord(int index, std::int32_t value) {
    if (index >= 0 && index < kMaxScreens) words_[static_cast<std::size_t>(index)] = value;
}

// Called only from MoveUp and MoveDown after their index checks, so a and b lie within
// 0..Count()-1.
void CScreenConfig::OnSwap(int a, int b) {
    std::swap(words_[static_cast<std::size_t>(a)], words_[static_cast<std::size_t>(b)]);
}

void CScreenConfig::OnRemove(int index) {
    // Shifts the words up to the end of the array, not only up to Count(), and clears the last
    // one.
    for (std::size_t i = static_cast<std::size_t>(index); i + 1 < words_.size(); ++i)
        words_[i] = words_[i + 1];
    words_.back() = 0;
}

bool TooLarge(const tagScreenInfo& info) {
    const ScreenModel& model = ScreenModelOrFallback(info.MODEL);
    if (model.maxArea == 0) return false;
    // The product is taken in 32 bits, since 1024 x 1024 already exceeds 16 bits. Example:
    // Kestrel-E at 1024 x 128 gives 131072 > 65536, so true.
    return static_cast<std::uint32_t>(info.WIDTH) * info.HEIGHT > model.maxArea;
}

bool SameGeometry(const tagScreenInfo& a, const tagScreenInfo& b) {
    return a.TYPE == b.TYPE && a.COLOR == b.COLOR && a.WIDTH == b.WIDTH && a.HEIGHT == b.HEIGHT;
}

std::string ScreenLabel(const tagScreenInfo& info) {
    std::string label(FieldText(info.SCRNAME));
    if (IsKestrelType(info.TYPE)) {
        if (label.empty()) {
            const ScreenModel* model = FindScreenModel(info.MODEL);
            // A Kestrel screen whose model code is unknown falls back to the text "Kestrel-F".
            label = model ? std::string(model->name) : "Kestrel-F";
        }
        // Example: name "Hall" with NUMBER 3 gives "Hall[3]"; a non-Kestrel screen with no name
        // gives "LED screen<3>".
        return label + '[' + std::to_string(info.NUMBER) + ']';
    }
    if (label.empty()) label = "LED screen";
    return label + '<' + std::to_string(info.NUMBER) + '>';
}

namespace {

std::string SerialText(const tagCommInfo& c) {
    // portIndex counts from 0, so index 0 shows as COM1; the ",N,8,1" part is fixed text.
    return "COM" + std::to_string(c.portIndex + 1) + ": " + std::to_string(c.baud) + ",N,8,1";
}

std::string NetworkText(const tagCommInfo& c) {
    return DottedQuad(c.IPADDR) + " : " + std::to_string(c.IPPORT) + " [" + DottedQuad(c.IDCODE) +
           "]";
}

std::string RelayServer(const tagCommInfo& c) {
    // With the host flag set, the relay server is the DOMAIN text instead of the dotted address.
    return c.hostFlag ? std::string(FieldText(c.DOMAIN)) : DottedQuad(c.IPADDR);
}

} // namespace

std::string RouteText(const tagCommInfo& c) {
    switch (c.commType) {
    case kCommSerial:
        return " [RS232] " + SerialText(c);
    case kCommGprsDtu:
        return " [GPRS] " + std::string(FieldText(c.GPRSID));
    case kCommNetwork:
        // With the host flag set, a network route shows GPRSID instead of address, port and ID
        // code.
        if (c.hostFlag) return " [Network] " + std::string(FieldText(c.GPRSID));
        return " [Network] " + NetworkText(c);
    case kCommRelayNet:
    case kCommRelayGprs:
        return (c.commType == kCommRelayNet ? "[VxServer(Net)] " : "[VxServer(GPRS)]") +
               RelayServer(c) + " : " + std::to_string(c.IPPORT) + " (" +
               std::string(FieldText(c.GPRSID)) + ")";
    default:
        return {};
    }
}

std::string_view CommKindText(std::uint8_t commType) {
    switch (commType) {
    case kCommSerial:
        return "RS232/485";
    case kCommGprsDtu:
        return "GPRS DTU";
    case kCommNetwork:
        return "Network";
    case kCommRelayNet:
        return "VxServer(Net)";
    case kCommRelayGprs:
        return "VxServer(GPRS)";
    default:
        return {};
    }
}

std::string CommParamText(const tagCommInfo& c) {
    switch (c.commType) {
    case kCommSerial:
        return SerialText(c);
    case kCommGprsDtu:
        return std::string(FieldText(c.GPRSID));
    case kCommNetwork:
        // The same choices as RouteText without its kind prefix; relay parameters put GPRSID in
        // square brackets, not parentheses.
        return c.hostFlag ? std::string(FieldText(c.GPRSID)) : NetworkText(c);
    case kCommRelayNet:
    case kCommRelayGprs:
        return RelayServer(c) + " : " + std::to_string(c.IPPORT) + " [" +
               std::string(FieldText(c.GPRSID)) + "]";
    default:
        return {};
    }
}

} // namespace lumivo
