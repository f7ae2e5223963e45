#include "main/download/FileTransferer.h"

CFileTransferer::CFileTransferer()
{
    m_settings.BindInt("Camera", "Type", &m_cameraType, CameraMassStorage);
    m_settings.BindString("Camera", "Memory Card Directory", &m_memoryCardDirectory, "DCIM");
}

void CFileTransferer::ApplySettings()
{
    m_settings.Load();
}

void CFileTransferer::OnOptionsChanged()
{
    m_settings.Load();
}

void CFileTransferer::OnSaveOptions()
{
    m_settings.Save();
}

CFileTransferer& GetFileTransferer()
{
    static CFileTransferer transferer;
    return transferer;
}
