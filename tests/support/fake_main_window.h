#pragma once
// A MainWindowView that records what the logic asks of the window, and a note
// dialog that answers from a script, so that every operation of the main
// window runs without a display.
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/staff_record.h"
#include "mainwindow/main_window_ports.h"

namespace velmir::testing {

struct FakePopupItem {
    bool visible = true;
    std::string caption;
};

class FakeMainWindow : public MainWindowView {
  public:
    FakeMainWindow() {
        rows.assign(MaxStaff, std::string());
        for (std::size_t i = 0; i < popup.size(); ++i)
            popup[i].caption = "Note" + std::to_string(i + 1);
    }

    std::vector<std::string> rows;   // the rows' texts; rows[0] is slot 1
    int selectedSlot = 0;            // 0: nothing selected yet
    std::vector<std::string> events; // every call, in order ("replaceRow 2", "focusList", ...)
    std::array<FakePopupItem, 10> popup;
    bool iconTimer = false;
    bool newMessageTimer = false;
    int iconOnCount = 0;
    int popupShown = 0;

    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events)
            n += e == event;
        return n;
    }

    // BoardView
    void showRows(const std::vector<BoardRow>& r) override {
        rows.clear();
        for (const BoardRow& row : r)
            rows.push_back(row.text);
        events.push_back("showRows");
    }
    void replaceRow(int slot, const BoardRow& row) override {
        if (slot >= 1 && slot <= static_cast<int>(rows.size()))
            rows[static_cast<std::size_t>(slot - 1)] = row.text;
        events.push_back("replaceRow " + std::to_string(slot));
    }
    void setSelectionColor(Rgb) override {}
    void selectRow(int slot) override {
        selectedSlot = slot;
        events.push_back("selectRow " + std::to_string(slot));
    }
    void stopIconTimer() override {
        iconTimer = false;
        events.push_back("stopIconTimer");
    }

    // MainWindowView
    void setIconOn() override {
        ++iconOnCount;
        events.push_back("setIconOn");
    }
    void focusList() override { events.push_back("focusList"); }
    void setPopupItem(int index, bool visible, const std::string& caption) override {
        if (index >= 0 && index < static_cast<int>(popup.size()))
            popup[static_cast<std::size_t>(index)] = {visible, caption};
        events.push_back("setPopupItem " + std::to_string(index));
    }
    void popupNoteMenu() override {
        ++popupShown;
        events.push_back("popupNoteMenu");
    }
    void startIconTimer() override {
        iconTimer = true;
        events.push_back("startIconTimer");
    }
    bool iconTimerActive() const override { return iconTimer; }
    void startNewMessageTimer() override {
        newMessageTimer = true;
        events.push_back("startNewMessageTimer");
    }
    void minimise() override { events.push_back("minimise"); }
    void exitProgram() override { events.push_back("exitProgram"); }
    void openMessages() override { events.push_back("openMessages"); }
    void openSetup() override { events.push_back("openSetup"); }
    void openTipsAndHelp() override { events.push_back("openTipsAndHelp"); }
    void setBoardStatus(const std::string& status) override { boardStatus = status; }
    std::string boardStatus;
    void showTipOfTheDay() override {
        events.push_back("showTipOfTheDay");
        if (onTipOfTheDay)
            onTipOfTheDay();
    }
    std::function<void()> onTipOfTheDay; // runs when the tip of the day is offered
};

// Answers the note dialog from a script: each run takes the next answer (a
// text for OK, std::nullopt for Cancel); an empty script cancels. Every
// request is kept. whileOpen, when set, runs while the dialog is "open", as
// events handled by a modal dialog's loop would.
class ScriptedNoteDialog : public NoteDialogLauncher {
  public:
    std::deque<std::optional<std::string>> answers;
    std::vector<NoteDialogRequest> requests;
    std::function<void()> whileOpen;

    std::optional<std::string> run(const NoteDialogRequest& request) override {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace velmir::testing
