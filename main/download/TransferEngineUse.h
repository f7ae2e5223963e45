// The one transfer engine serves one run at a time: a download (with the listings of the
// download window) or an import of files already on this computer. Each run takes the engine
// before it sets its prompts or settings and gives it back when it has ended, so that a run
// started meanwhile is refused instead of changing the engine under the other. UI thread.
#pragma once

enum class TransferEngineUser
{
    None,
    Download,
    Import,
};

// Takes the engine for the user; false, changing nothing, while a run holds it.
bool TryTakeTransferEngine(TransferEngineUser user);
// Gives the engine back when the user holds it.
void ReleaseTransferEngine(TransferEngineUser user);
// Who holds the engine now.
TransferEngineUser TransferEngineHolder();

// Holds the engine for a run from its start to its end.
class CTransferEngineHold
{
public:
    explicit CTransferEngineHold(TransferEngineUser user)
        : m_user(TryTakeTransferEngine(user) ? user : TransferEngineUser::None)
    {
    }
    ~CTransferEngineHold() { ReleaseTransferEngine(m_user); }
    CTransferEngineHold(const CTransferEngineHold&) = delete;
    CTransferEngineHold& operator=(const CTransferEngineHold&) = delete;

    bool IsHeld() const { return m_user != TransferEngineUser::None; }

private:
    TransferEngineUser m_user;
};
