#include "setup/setup_form.h"

#include "platform/paths.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

constexpr int ColumnsPageIndex = 1;
constexpr int LocationsPageIndex = 4;

} // namespace

std::string unusableFolderMessage(const std::string& problem) {
    std::string text = problem;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

void SetupForm::load(const SetupSource& source) {
    for (SetupPage* p : {static_cast<SetupPage*>(&colours), static_cast<SetupPage*>(&columns),
                         static_cast<SetupPage*>(&notes), static_cast<SetupPage*>(&options),
                         static_cast<SetupPage*>(&locations)})
        p->load(source);
    page_ = 0;
    schedule.pageShown(options.ownIndex, options.ownName());
}

void SetupForm::firstShown() {
    schedule.load(options.ownIndex, options.ownName(), locations.staffFolder);
}

void SetupForm::chooseOwner(int index) {
    options.ownIndex = index >= 1 && index <= static_cast<int>(options.names.size()) ? index : 0;
    schedule.switchOwner(options.ownIndex, options.ownName(), locations.staffFolder);
    schedule.pageShown(options.ownIndex, options.ownName());
}

void SetupForm::clearName() {
    chooseOwner(0);
}

void SetupForm::pageShown(int page) {
    page_ = page;
    schedule.pageShown(options.ownIndex, options.ownName());
}

bool SetupForm::acceptAll() {
    refusedPage_ = -1;
    if (!columns.check(dialogs_)) {
        refusedPage_ = ColumnsPageIndex;
        return false;
    }
    // A folder typed with "/" and "\\" would be read and written elsewhere
    // than the folder meant.
    if (std::string problem; !typedFolderIsUsable(locations.staffFolder, problem)) {
        dialogs_.warning(unusableFolderMessage(problem));
        refusedPage_ = LocationsPageIndex;
        return false;
    }
    schedule.save(options.ownIndex, options.ownName(), locations.staffFolder);
    return true;
}

SetupDraft SetupForm::draft(const LocalSettings& base) const {
    SetupDraft d{base, 0};
    colours.apply(d);
    columns.apply(d);
    notes.apply(d);
    options.apply(d);
    locations.apply(d);
    return d;
}

} // namespace velmir
