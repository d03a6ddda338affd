#pragma once
// A UserDialogs that records every box and answers every question from a
// script (default: No), so no test ever blocks on a dialog. whileAsking, when
// set, runs while a question is "open", as events handled by a message box's
// loop would; whileShown, when set, runs while any box is on the screen.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/user_dialogs.h"

namespace velmir::testing {

struct Shown {
    std::string
        kind; // "warning", "error", "information", "confirm", "warningYesNo", "generalError"
    std::string text;
    bool operator==(const Shown&) const = default;
};

class RecordingDialogs : public UserDialogs {
  public:
    std::vector<Shown> shown;
    std::deque<bool> answers; // next answers to questions; empty means No
    bool defaultAnswer = false;
    std::function<void()> whileAsking;
    std::function<void(const Shown&)> whileShown;

    void warning(const std::string& t) override { show("warning", t); }
    void error(const std::string& t) override { show("error", t); }
    void information(const std::string& t) override { show("information", t); }
    bool confirm(const std::string& t) override { return ask("confirm", t); }
    bool warningYesNo(const std::string& t) override { return ask("warningYesNo", t); }
    void generalError(const std::string& t) override { show("generalError", t); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            out.push_back(s.text);
        return out;
    }

  private:
    void show(const char* kind, const std::string& t) {
        const Shown box{kind, t};
        shown.push_back(box);
        if (whileShown)
            whileShown(box); // it may show a box of its own
    }
    bool ask(const char* kind, const std::string& t) {
        show(kind, t);
        if (whileAsking)
            whileAsking();
        if (answers.empty())
            return defaultAnswer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace velmir::testing
