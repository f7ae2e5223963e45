// The folder tree's model: the places the desktop has (Desktop, Home, Pictures, the file system
// and the mounted volumes) with their folders, listed lazily, and the offline-volume branch
// built from the catalogue's volume keys. Needs no screen, so its rules are tested headless.
//
// Folder paths carry a trailing '/'; offline items carry volume keys ("serial:label:/DCIM/").
// Folders whose names start with a point are hidden unless the desktop shows hidden files.
// Expanded folders are watched, so folders made or removed on disk appear and go; a folder
// that cannot be listed for a moment (a card pulled, a permission error) keeps its children.
#pragma once

#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CWorker;
class QAbstractFileIconProvider;
class QSocketNotifier;

class CFolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum class Kind
    {
        Folder,         // a folder below a root
        Place,          // Desktop, Home, Pictures
        Volume,         // the file system "/" or a mounted volume
        OfflineRoot,    // the branch of offline volumes (stands for no folder)
        OfflineVolume,  // a volume known to the catalogue; its path is the volume's root key
        OfflineFolder,  // a folder of such a volume; its path is a folder key
    };
    enum Role
    {
        PathRole = Qt::UserRole + 1,
    };
    // The catalogue's names below a key: with an empty prefix the root keys of every volume
    // that has rows, with a key every stored name that begins with it.
    using OfflineSource = std::function<std::set<std::string>(const std::string& prefix)>;
    // Lists the subfolders' names of a folder; false when the folder cannot be listed.
    using FolderLister =
        std::function<bool(const std::string& folder, std::vector<std::string>& names)>;

    explicit CFolderTreeModel(QObject* parent = nullptr);
    ~CFolderTreeModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    void SetOfflineSource(OfflineSource source) { m_offlineSource = std::move(source); }
    // Icons for the items; without a provider the items have none.
    void SetIconProvider(const QAbstractFileIconProvider* provider) { m_iconProvider = provider; }
    // Replaces the disk listing (tests simulate folders that cannot be listed); an empty
    // function goes back to the disk.
    void SetFolderLister(FolderLister lister) { m_lister = std::move(lister); }

    // Whether unlisted folders are looked into for subfolders on a worker (the tree's way, so
    // that the siblings of a folder on a slow disk never hold up the window): until a folder's
    // answer comes it shows its expand button, and the views hear of an answer "none" by a
    // layout change. Off (the default), hasChildren looks at once.
    void SetProbeInBackground(bool on) { m_probeInBackground = on; }

    // Builds the roots afresh: every item and watch goes.
    void BuildRoots();

    std::string PathOf(const QModelIndex& index) const;
    Kind KindOf(const QModelIndex& index) const;
    QModelIndex OfflineRoot() const;
    // The item is the offline root or lies below it.
    bool IsOfflineItem(const QModelIndex& index) const;
    // The item's parent is the offline root.
    bool IsOfflineVolume(const QModelIndex& index) const;
    // An item that stands for no folder (the offline root, no item at all).
    bool IsSpecialRoot(const QModelIndex& index) const;
    // The item's children have been listed.
    bool IsListed(const QModelIndex& index) const;

    // Lists the item's children now when they were never listed.
    void EnsureListed(const QModelIndex& index);
    // Lists a folder item's children again and brings the items in step: folders gone from
    // disk lose their items, new ones get items in name order, the others keep theirs with
    // everything below them. False, with every child kept, when the folder cannot be listed.
    bool Refresh(const QModelIndex& index);

    // The child whose path equals path exactly, listing the parent first when needed.
    QModelIndex FindChildByPath(const QModelIndex& parent, const std::string& path);
    // The folder item of path (with or without trailing '/'), reached from the root whose
    // folder is the longest prefix of it and listing the folders on the way; invalid when a
    // folder on the way has no item.
    QModelIndex FindFolder(const std::string& path);
    // The item of a volume or folder key, walked from the offline root by path; the offline
    // root for a text without a separator; invalid when a step finds nothing.
    QModelIndex FindOfflinePath(const std::string& key);

    // Takes the item and everything below it out of the tree (its folder was deleted).
    void RemoveItem(const QModelIndex& index);
    // Switches following the disk (folder changes, mounts) on or off while the tree's own file
    // operations run; returns the previous state.
    bool SetNotifications(bool on);

    // Watches the folder of an expanded item, or stops watching it after a collapse.
    void SetWatched(const QModelIndex& index, bool watched);
    // The folders watched now, without trailing '/'.
    QStringList WatchedFolders() const { return m_watcher.directories(); }

    // Gives the item its new name and path after its folder was renamed on disk; the paths of
    // everything below it follow and it moves to its place in name order. The new index.
    QModelIndex SetRenamed(const QModelIndex& index, const std::string& newPath);

    // Display names of offline volumes by root key, kept in the settings' "Offline" key.
    void LoadVolumeNames();
    void SaveVolumeNames() const;
    // Stores the volume's display name and saves the names. A name that two volumes share is
    // shown with each volume's serial number after it, so that they can be told apart.
    void SetVolumeDisplayName(const QModelIndex& volume, const std::string& name);
    const std::map<std::string, std::string>& VolumeNames() const { return m_volumeNames; }

    // Compares the mounted volumes with the volume roots and emits rootsChanged when they
    // differ (the tree rebuilds). Runs by itself when the mount table changes.
    void CheckVolumes();

    // The disk listing: the subfolders' names of folder (symbolic links to folders included,
    // "." and ".." never, names starting with a point only with showHidden), unsorted.
    static bool ListSubfolders(const std::string& folder, bool showHidden,
                               std::vector<std::string>& names);
    // Name order of the tree: without regard to case, then byte order, so it is total.
    static bool NameLess(const std::string& a, const std::string& b);
    // The serial number of a volume key as a FAT volume ID is shown ("1234-ABCD").
    static std::string VolumeSerialText(const std::string& key);

signals:
    // The volumes mounted changed: the roots need a rebuild.
    void rootsChanged();
    // The catalogue holds no offline volume (the offline root was opened in vain).
    void offlineEmpty();

private:
    struct Node;

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    void AddRoot(Kind kind, const std::string& path, const std::string& name);
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) const;
    void ListFolderNode(Node* node);
    void ListOfflineRoot(Node* node);
    void ListOfflineFolder(Node* node);
    // The text of a volume item: its display name, with the serial number added when another
    // of the volumes has the same display name.
    std::string ShownVolumeName(const std::string& key,
                                const std::vector<std::unique_ptr<Node>>& volumes) const;
    // Makes children (in their order) the items of node and marks it listed, telling the views.
    void SetListed(Node* node, std::vector<std::unique_ptr<Node>> children);
    void InsertChild(Node* parent, std::unique_ptr<Node> child);
    void RemoveChild(Node* parent, size_t row);
    void ForgetWatches(Node* node);
    void RekeyPaths(Node* node, const std::string& oldPrefix, const std::string& newPrefix);
    bool ProbeSubfolders(const Node* node) const;
    // Schedules the background look into node's folder, once per folder until it answers.
    void StartProbe(const Node* node) const;
    // The answer of a background look: every item of the folder takes it.
    void OnProbed(const std::string& path, bool hasSubfolders);
    void OnDirectoryChanged(const QString& folder);
    std::vector<std::string> VolumeSignature() const;

    std::vector<std::unique_ptr<Node>> m_roots;
    OfflineSource m_offlineSource;
    FolderLister m_lister;
    const QAbstractFileIconProvider* m_iconProvider = nullptr;
    std::map<std::string, std::string> m_volumeNames;
    QFileSystemWatcher m_watcher;
    // Watched folder (without trailing '/') to the items that show it.
    std::multimap<std::string, Node*> m_watched;
    std::vector<std::string> m_volumeSignature;
    bool m_notifications = true;
    int m_mountInfoFd = -1;
    QSocketNotifier* m_mountNotifier = nullptr;
    bool m_probeInBackground = false;
    // Folders whose background look has not answered yet; the worker that looks.
    mutable std::set<std::string> m_probing;
    mutable std::unique_ptr<CWorker> m_probeWorker;
};
