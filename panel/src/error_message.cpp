/*
 * Turns a status code or text id into the text and flags of a message box. ComposeErrorMessage
 * picks the flags first, then the text: codes known to StatusTextId use the panel's own texts, and
 * the rest fall back to DataSourceErrorText, which follows the registry to the driver's INI.
 */
#include "error_message.h"

#include "destinations/registry_read.h"
#include "destinations/settings_file.h"
#include "driver_binding/twain_key.h"

namespace velto {

namespace {

constexpr UINT kIconHand = 0x10u;
constexpr UINT kIconExclamation = 0x30u;
constexpr UINT kIconAsterisk = 0x40u;
constexpr UINT kSystemModal = 0x1000u;

}  // namespace

int StatusTextId(BYTE statusCode) {
    switch (statusCode) {
    case 107: return 10224;
    case 123:
    case 129: return 10217;
    case 150: return 10225;
    case 151: return 10226;
    case 152: return 10227;
    case 155: return 10228;
    case 157: return 10229;
    case 159: return 10245;
    case 162: return 10230;
    case 172:
    case 173: return 10231;
    case 174:
    case 175: return 10232;
    case 177: return 10233;
    case 179: return 10234;
    case 222:
    case 250:
    case 251: return 10235;
    default: return 0;
    }
}

std::string DataSourceErrorText(BYTE statusCode) {
    const destinations::RegistryText location =
        destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, "DSLOC");
    if (location.status != ERROR_SUCCESS || location.text.empty()) return std::string();
    const destinations::SettingsFile dataSource(location.text);
    const std::string language = dataSource.ReadString("LANGUAGE", "LANGUAGE", std::string());
    // The LANGUAGE value names the section that holds the texts, so code 200 is looked up there as
    // key "Err200".
    if (language.empty()) return std::string();
    return dataSource.ReadString(language, "Err" + std::to_string(statusCode), std::string());
}

ErrorBox ComposeErrorMessage(const RcTexts& texts, BYTE statusCode, int textId, int kind, int style) {
    ErrorBox box;
    switch (style) {
    case kStyleError: box.flags = kIconHand | kSystemModal; break;
    case kStyleWarning: box.flags = kIconExclamation | kSystemModal; break;
    case kStyleInformation: box.flags = kIconAsterisk | kSystemModal; break;
    // An unknown style leaves before any text is loaded, with shown still false.
    default: return box;
    }
    box.shown = true;
    if (kind == 0) {
        box.text = texts.LoadRcString(textId);
        return box;
    }
    const int id = StatusTextId(statusCode);
    const std::string text = id != 0 ? texts.LoadRcString(id) : DataSourceErrorText(statusCode);
    // These three codes show their text alone. Others get the prefix: 107 gives the text of 10216,
    // then ":107 ", then the text of 10224.
    if (statusCode == 159 || statusCode == 162 || statusCode == 129)
        box.text = text;
    else
        box.text = texts.LoadRcString(kErrorMessageTexts.codePrefix) + ":" + std::to_string(statusCode) + " " + text;
    return box;
}

}  // namespace velto
