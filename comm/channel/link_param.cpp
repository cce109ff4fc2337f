/*
 * Copies a screen's route record field by field into channel parameters, reading the text fields
 * through FieldText; a zero or negative baud in the record becomes 115200.
 */
#include "comm/channel/link_param.h"

#include "screens/screen_info.h"

namespace lumivo {

tagLinkParam MakeLinkParam(const tagScreenInfo& screen, const tagCommInfo& comm) {
    tagLinkParam p;
    p.screenId = screen.NUMBER;
    p.routeKind = comm.commType;
    p.hostFlag = comm.hostFlag;
    p.portIndex = comm.portIndex;
    p.baud = comm.baud > 0 ? static_cast<std::uint32_t>(comm.baud) : 115200u;
    p.waitMs = comm.waitMs;
    p.domain = std::string(FieldText(comm.DOMAIN));
    p.ip = comm.IPADDR;
    p.idCode = comm.IDCODE;
    p.port = comm.IPPORT;
    p.idText = std::string(FieldText(comm.GPRSID));
    p.user = std::string(FieldText(comm.USERNAME));
    p.password = std::string(FieldText(comm.PASSWORD));
    // Only screens whose TYPE is 7 get an FTP login; for every other screen ftpUser and
    // ftpPassword stay empty.
    if (screen.TYPE == 7) {
        p.ftpUser = "root";
        p.ftpPassword = "947260";
    }
    return p;
}

} // namespace lumivo
