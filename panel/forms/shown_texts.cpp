/*
 * Collects text ids from the forms' and jobs' text tables and from the status code table into one
 * list. Each AppendTextIds call adds one table, and the final steps make the list sorted and free
 * of duplicates. The order of the calls therefore does not affect the result, but a new text table
 * counts only once it has its own line here.
 */
#include "shown_texts.h"

#include <algorithm>

#include "copy_job.h"
#include "copy_print.h"
#include "destinations/setup_rules.h"
#include "edit_ap_form_texts.h"
#include "editing.h"
#include "error_message.h"
#include "logo_form_texts.h"
#include "main_form_texts.h"
#include "page_scan_engine.h"
#include "phbk_texts.h"
#include "polling_view.h"
#include "scan_to_job.h"
#include "scan_to_values.h"
#include "driver_binding/scanner_binding.h"
#include "setup_form_texts.h"
#include "status_form_texts.h"
#include "text_ids.h"
#include "transfer.h"

namespace velto {

std::vector<int> ShownTextIds() {
    std::vector<int> ids;
    // The windows.
    AppendTextIds<kLogoFormTexts>(ids);
    AppendTextIds<kMainFormTexts>(ids);
    AppendTextIds<kStatusFormTexts>(ids);
    AppendTextIds<kSetupFormTexts>(ids);
    AppendTextIds<kEditApFormTexts>(ids);
    AppendTextIds<phonebook::kPhBkFormTexts>(ids);
    AppendTextIds<phonebook::kEditFormTexts>(ids);
    AppendTextIds<phonebook::kAddSpeedDialFormTexts>(ids);
    // The messages and progress texts of the jobs and dialogs.
    AppendTextIds<kScannerBindingTexts>(ids);
    AppendTextIds<kPollingTexts>(ids);
    AppendTextIds<kPageScanTexts>(ids);
    AppendTextIds<kJobCheckTexts>(ids);
    AppendTextIds<kScanToJobTexts>(ids);
    AppendTextIds<kCopyJobTexts>(ids);
    AppendTextIds<kCopyPrintTexts>(ids);
    AppendTextIds<destinations::kSetupRuleTexts>(ids);
    AppendTextIds<phonebook::kEditingTexts>(ids);
    AppendTextIds<phonebook::kTransferTexts>(ids);
    AppendTextIds<kErrorMessageTexts>(ids);
    // The counter is an int because a BYTE wraps from 255 to 0 and the loop would never end. An id
    // of 0 is left out of the list.
    for (int code = 0; code <= 255; ++code)
        if (const int id = StatusTextId(static_cast<BYTE>(code)); id != 0) ids.push_back(id);
    // std::unique drops only neighbouring equals, so the sort must come first: 7, 3, 7 becomes 3,
    // 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace velto
