// A push button that drops down a small list of options with check boxes right below itself
// (CChoiceWindow). The ticks made in the list are kept in the button's choices when the list
// closes; the owning dialog reads them when it takes over its values.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

class CChoiceWindow;
class QListWidget;

class CChoiceWindowBtn : public QPushButton
{
    Q_OBJECT
public:
    // One option: its check state (0 unchecked, 1 checked) and its caption.
    struct CChoice
    {
        int value = 0;
        std::string text;
    };

    explicit CChoiceWindowBtn(QWidget* parent = nullptr);
    explicit CChoiceWindowBtn(const QString& text, QWidget* parent = nullptr);
    ~CChoiceWindowBtn() override;

    void AddChoice(const std::string& text, int value);
    // An index outside 0 to count - 1 throws std::invalid_argument.
    void RemoveChoice(int index);
    void RemoveAllChoices();
    // The value of a choice; an index outside the range throws std::invalid_argument.
    int GetChoiceValue(int index) const;
    int GetChoiceCount() const { return static_cast<int>(m_choices.size()); }
    const CChoice& GetChoice(int index) const;
    CChoice& GetChoice(int index);

    // With auto-enable on (the default) the button is enabled exactly when it has a choice.
    void SetAutoEnable(bool autoEnable);
    void UpdateEnable();

    // The drop-down; its window is created on the first click.
    CChoiceWindow* DropDown() const { return m_dropDown.get(); }

private:
    void OnClicked();

    std::vector<CChoice> m_choices;
    bool m_bAutoEnable = true;
    std::unique_ptr<CChoiceWindow> m_dropDown;
};

// The drop-down list of a choice button: a popup with a frame holding a list of check items.
// It closes when the focus goes outside it, on a click elsewhere, on Enter and on Escape, and
// closing always keeps the ticks in the owner's choices.
class CChoiceWindow : public QFrame
{
    Q_OBJECT
public:
    // Id of the list inside the drop-down.
    static constexpr int kListId = 1001;

    explicit CChoiceWindow(CChoiceWindowBtn* owner);
    ~CChoiceWindow() override;

    void SetOwner(CChoiceWindowBtn* owner) { m_owner = owner; }
    CChoiceWindowBtn* Owner() const { return m_owner; }
    QListWidget* List() const { return m_list; }
    bool IsCreated() const { return m_list != nullptr; }

    // Builds the list on first use.
    void Create();
    // Lists the owner's choices and places the drop-down below the owner.
    void Fill();
    // Copies the ticks into the owner's choices, then hides the drop-down.
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StoreChecks();
    void OnFocusChanged(QWidget* old, QWidget* now);
    // Enter and Escape close; true when the key was one of them.
    bool HandleKey(int key);

    CChoiceWindowBtn* m_owner;
    QListWidget* m_list = nullptr;
};
