// What the tests of the preference pages share: finding a page's control by its id, failing
// the test when it is missing, and answering the message boxes the pages show.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"

namespace pagetest {

// The page's control of that id and type; the test fails when there is none.
template <typename T>
T* Control(const QWidget* page, int id)
{
    T* control = FindControl<T>(page, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

template <typename T>
T* Control(const QWidget& page, int id)
{
    return Control<T>(&page, id);
}

// Answers every message box with OK and keeps its text, while it lives.
class Messages
{
public:
    Messages()
        : m_responder([this](const MessageBoxRequest& request) {
              texts.push_back(request.text);
              return MessageBoxResponse{IDOK, false};
          })
    {
    }
    std::vector<std::string> texts;

private:
    ScopedMessageBoxResponder m_responder;
};

// A message box the page showed: its text, its icon and its buttons (MB_OK, MB_YESNO, ...).
struct Message
{
    std::string text;
    uint32_t icon = 0;
    uint32_t style = 0;
};

// Answers every message box with the answer given and notes it, while it lives.
class Answers
{
public:
    explicit Answers(int answer = IDOK)
        : m_responder([this, answer](const MessageBoxRequest& request) {
              messages.push_back({request.text, request.icon, request.style & MB_TYPEMASK});
              return MessageBoxResponse{answer, false};
          })
    {
    }
    std::vector<Message> messages;

private:
    ScopedMessageBoxResponder m_responder;
};

// The controls a row of a table of settings drives.
enum class ValueControl
{
    Check,
    Combo,
    Edit
};

// What the control shows, written as the settings hold it: "1" or "0" for a check box, the
// index of the chosen line for a drop-down list, the text of a field.
inline std::string ShownValue(const QWidget& page, ValueControl kind, int id)
{
    switch (kind) {
        case ValueControl::Check:
            return Control<QCheckBox>(page, id)->isChecked() ? "1" : "0";
        case ValueControl::Combo:
            return std::to_string(Control<QComboBox>(page, id)->currentIndex());
        case ValueControl::Edit:
            return Control<QLineEdit>(page, id)->text().toStdString();
    }
    return {};
}

// Puts the value in as the user does: a click on a box that shows the other state, a line
// picked in a list as a click in it does, the text typed into a field.
inline void EnterValue(const QWidget& page, ValueControl kind, int id, const std::string& value)
{
    switch (kind) {
        case ValueControl::Check:
            if (ShownValue(page, kind, id) != value) Control<QCheckBox>(page, id)->click();
            break;
        case ValueControl::Combo: {
            auto* combo = Control<QComboBox>(page, id);
            combo->setCurrentIndex(std::stoi(value));
            emit combo->activated(combo->currentIndex());
            break;
        }
        case ValueControl::Edit:
            Control<QLineEdit>(page, id)->setText(QString::fromStdString(value));
            break;
    }
}

}  // namespace pagetest
