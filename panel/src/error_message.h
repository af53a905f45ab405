// The text and flags of the panel's error message box: a display text by id,
// or a scanner driver status code turned into a text through the code table
// or the driver's data-source INI (named by "DSLOC" under the TWAIN key).
#pragma once

#include <string>

#include "rc_texts.h"
#include "win/types.h"

namespace velto {

// Box styles of ShowErrorMessage.
enum ErrorStyle : int { kStyleError = 0, kStyleWarning = 1, kStyleInformation = 2 };

struct ErrorBox {
    bool shown = false;  // false for a style that shows nothing
    std::string text;    // system code page
    UINT flags = 0;      // MessageBoxExA flags
};

// The prefix of a status code's message ("<prefix>:<code> <text>"); the codes'
// own texts are those of StatusTextId.
struct ErrorMessageTexts {
    int codePrefix = 10216;
};
inline constexpr ErrorMessageTexts kErrorMessageTexts{};

// kind 0: the text of textId as it is; any other kind: the status code.
ErrorBox ComposeErrorMessage(const RcTexts& texts, BYTE statusCode, int textId, int kind, int style);

// The text id of a status code in the table, 0 for a code not in it.
int StatusTextId(BYTE statusCode);

// "Err<code>" of the data-source INI's language section; empty when the INI,
// the section or the key is missing.
std::string DataSourceErrorText(BYTE statusCode);

}  // namespace velto
