/*
 * Serves Qt views a tree of places, mounted volumes and offline volumes, reading each level only
 * when it is needed. BuildRoots makes the top level; EnsureListed fills an item from disk or from
 * the offline source and publishes the children through SetListed. Before that, hasChildren
 * answers from a cached probe, which may run on a worker and return through OnProbed. Refresh
 * later compares a listed folder with the disk and changes only the rows that differ. Indexes and
 * the watch table hold raw node pointers, so watches must be released before nodes are destroyed
 * and row numbers must follow every change.
 */
#include "main/browser/FolderTreeModel.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/Worker.h"
#include "main/core/FileHelpers.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"

namespace {

// Follows symbolic links, so a link to a folder counts as one; a dangling link or any other
// failure of stat gives false.
bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The last component of a folder path or folder part, without a trailing separator.
std::string LastComponent(const std::string& path)
{
    const std::string trimmed = WithoutTrailingSeparator(path);
    const size_t slash = trimmed.rfind('/');
    // A path that is just "/" is kept whole, since cutting after its slash would leave an empty
    // name. "/media/card/" gives "card".
    if (slash == std::string::npos || trimmed.size() == 1) return trimmed;
    return trimmed.substr(slash + 1);
}

// Names longer than this end the loading of the volume names, as a value the hive cannot hand
// over whole would.
constexpr size_t kMaxVolumeNameBytes = 1023;

}  // namespace

// One item of the tree. Nodes live on the heap and only their owning pointers move within a
// sibling list, so the address stored in a model index stays good until the node is removed. Paths
// of disk folders end in "/", which the joining and prefix tests below rely on.
struct CFolderTreeModel::Node
{
    Node() = default;
    Node(Node* parentNode, Kind nodeKind, std::string nodePath, std::string nodeName)
        : parent(parentNode), kind(nodeKind), path(std::move(nodePath)), name(std::move(nodeName))
    {
    }

    // Not owning; null for the top-level items.
    Node* parent = nullptr;
    Kind kind = Kind::Folder;
    std::string path;
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
    // Position in the sibling list, stored so that IndexOf needs no search. It has to be renewed
    // after every insertion, removal or move.
    int row = 0;
    // True once the children are known in full, even if there are none. While false, an empty
    // child list says nothing about the folder.
    bool listed = false;
    // True while m_watched holds an entry for this node; SetWatched changes both together.
    bool watched = false;
    // Whether the folder has subfolders, found when first asked: -1 not known yet.
    mutable int probe = -1;

    // Tells the items whose path can be opened from the offline ones, whose path is a catalogue
    // key.
    bool IsDiskFolder() const
    {
        return kind == Kind::Folder || kind == Kind::Place || kind == Kind::Volume;
    }
    bool IsOffline() const
    {
        return kind == Kind::OfflineRoot || kind == Kind::OfflineVolume ||
               kind == Kind::OfflineFolder;
    }
};

namespace {

// Gives each item of a sibling list its row.
template <typename NodePointer>
void Renumber(std::vector<NodePointer>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->row = int(i);
}

}  // namespace

CFolderTreeModel::CFolderTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &CFolderTreeModel::OnDirectoryChanged);
    // The kernel marks the mount table readable with priority whenever something is mounted
    // or unmounted.
    m_mountInfoFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // If the mount table cannot be opened the model still works; volumes are then compared only
    // when CheckVolumes is called otherwise, as SetNotifications does.
    if (m_mountInfoFd >= 0) {
        m_mountNotifier = new QSocketNotifier(m_mountInfoFd, QSocketNotifier::Exception, this);
        connect(m_mountNotifier, &QSocketNotifier::activated, this,
                &CFolderTreeModel::CheckVolumes);
    }
}

CFolderTreeModel::~CFolderTreeModel()
{
    // The notifier goes before the descriptor is closed. Left to the parent's destructor, it would
    // outlive the descriptor and watch a closed or reused number.
    delete m_mountNotifier;
    if (m_mountInfoFd >= 0) close(m_mountInfoFd);
}

CFolderTreeModel::Node* CFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, carries a pointer that is no Node, so the cast
    // below must not see it.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex CFolderTreeModel::IndexOf(const Node* node) const
{
    // No node gives the invalid index, which Qt takes for the invisible root above the top-level
    // items.
    if (!node) return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex CFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    const Node* node = NodeOf(parent);
    // An invalid parent stands for the top level, which is held in m_roots and not in a node.
    const auto& list = node ? node->children : m_roots;
    if (size_t(row) >= list.size()) return {};
    return createIndex(row, 0, list[size_t(row)].get());
}

QModelIndex CFolderTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = NodeOf(child);
    if (!node || !node->parent) return {};
    return IndexOf(node->parent);
}

int CFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only items of the first column have children.
    if (parent.column() > 0) return 0;
    const Node* node = NodeOf(parent);
    return int(node ? node->children.size() : m_roots.size());
}

int CFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Answers with the cheapest knowledge at hand: the real children if listed, a plain yes for
// offline items, otherwise a probe of the disk whose result is kept in the node.
bool CFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = NodeOf(parent);
    if (!node) return !m_roots.empty();
    if (node->listed) return !node->children.empty();
    // An unlisted offline item says yes without asking the source; if listing finds nothing, the
    // answer turns to no.
    if (node->IsOffline()) return true;
    if (node->probe < 0) {
        // The answer is yes until the probe returns. The node's probe value stays -1 meanwhile, so
        // repeated questions come through here again and StartProbe has to sort out the
        // duplicates.
        if (m_probeInBackground) {
            StartProbe(node);
            return true;
        }
        // Reads the folder on the calling thread, once per node, because the result is stored.
        node->probe = ProbeSubfolders(node) ? 1 : 0;
    }
    return node->probe != 0;
}

QVariant CFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(node->name);
        case Qt::ToolTipRole:
            // Names come from disks and cards: a name that looks like markup is shown as text.
            return node->kind == Kind::OfflineRoot
                       ? QVariant()
                       : Qt::convertFromPlainText(QString::fromStdString(node->path),
                                                  Qt::WhiteSpaceNoWrap);
        case PathRole:
            return QString::fromStdString(node->path);
        case Qt::DecorationRole:
            // Without an icon provider the items have no icon.
            if (!m_iconProvider) return {};
            switch (node->kind) {
                // Only a place is looked up by its own path, so it can get an icon particular to
                // that folder; the other kinds use a general one.
                case Kind::Place:
                    return m_iconProvider->icon(QFileInfo(QString::fromStdString(node->path)));
                case Kind::Volume:
                case Kind::OfflineVolume:
                    return m_iconProvider->icon(QAbstractFileIconProvider::Drive);
                case Kind::OfflineRoot:
                    return m_iconProvider->icon(QAbstractFileIconProvider::Computer);
                default:
                    return m_iconProvider->icon(QAbstractFileIconProvider::Folder);
            }
        default:
            return {};
    }
}

Qt::ItemFlags CFolderTreeModel::flags(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Folders and the names of offline volumes can be renamed; places, volumes and offline
    // folders cannot.
    if (node->kind == Kind::Folder || node->kind == Kind::OfflineVolume)
        result |= Qt::ItemIsEditable;
    // A folder can be dragged; a place or a volume's root cannot.
    if (node->kind == Kind::Folder) result |= Qt::ItemIsDragEnabled;
    return result;
}

// The top level answers no, since BuildRoots fills it at once. A folder that could not be read
// stays unlisted and so keeps answering yes.
bool CFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = NodeOf(parent);
    return node && !node->listed;
}

void CFolderTreeModel::fetchMore(const QModelIndex& parent) { EnsureListed(parent); }

void CFolderTreeModel::AddRoot(Kind kind, const std::string& path, const std::string& name)
{
    // The first item with a path wins, so the order of calls in BuildRoots decides the kind and
    // name of a folder that is both a place and a mount point. An empty path is never taken for a
    // duplicate.
    for (const auto& root : m_roots)
        if (!path.empty() && root->path == path) return;
    auto node = std::make_unique<Node>(nullptr, kind, path, name);
    node->row = int(m_roots.size());
    m_roots.push_back(std::move(node));
}

// Throws the whole tree away and starts again with unlisted roots; nodes and indexes obtained
// earlier are no longer valid afterwards.
void CFolderTreeModel::BuildRoots()
{
    beginResetModel();
    // Watches end before the nodes do: m_watched holds raw pointers into the tree that is cleared
    // below.
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty()) m_watcher.removePaths(watched);
    m_watched.clear();
    m_roots.clear();

    const std::string desktop = WithTrailingSeparator(GetDesktopFolder());
    // Places that do not exist as folders are left out.
    if (IsFolder(desktop)) AddRoot(Kind::Place, desktop, LastComponent(desktop));
    const std::string home = WithTrailingSeparator(QDir::homePath().toStdString());
    if (IsFolder(home)) AddRoot(Kind::Place, home, LoadResString(IDS_TREE_HOME));
    const std::string pictures = WithTrailingSeparator(GetMyPicturesFolder());
    if (IsFolder(pictures)) AddRoot(Kind::Place, pictures, LastComponent(pictures));
    AddRoot(Kind::Volume, "/", LoadResString(IDS_TREE_FILE_SYSTEM));
    for (const platform::Volume& volume : platform::MountedVolumes()) {
        const std::string mountPoint = WithTrailingSeparator(volume.mountPoint);
        // The root file system already has its item with a fixed name.
        if (mountPoint == "/") continue;
        // A volume without a label is named after its mount point: "/media/CARD/" shows as "CARD".
        AddRoot(Kind::Volume, mountPoint,
                volume.label.empty() ? LastComponent(mountPoint) : volume.label);
    }
    AddRoot(Kind::OfflineRoot, "", LoadResString(IDS_TREE_OFFLINE_VOLUMES));
    // Taken along with the new roots, so CheckVolumes compares later mounts with what the tree was
    // built from.
    m_volumeSignature = VolumeSignature();
    endResetModel();
}

std::string CFolderTreeModel::PathOf(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    return node ? node->path : std::string();
}

CFolderTreeModel::Kind CFolderTreeModel::KindOf(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    // An invalid index answers with the one kind that has no path of its own.
    return node ? node->kind : Kind::OfflineRoot;
}

QModelIndex CFolderTreeModel::OfflineRoot() const
{
    for (const auto& root : m_roots)
        if (root->kind == Kind::OfflineRoot) return IndexOf(root.get());
    return {};
}

bool CFolderTreeModel::IsOfflineItem(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    return node && node->IsOffline();
}

bool CFolderTreeModel::IsOfflineVolume(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    return node && node->kind == Kind::OfflineVolume;
}

bool CFolderTreeModel::IsSpecialRoot(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    // An invalid index counts as special too, so a caller needs no separate test before acting on
    // a path.
    return !node || node->kind == Kind::OfflineRoot || node->path.empty();
}

bool CFolderTreeModel::IsListed(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    return node && node->listed;
}

// Collects bare names in directory order, not sorted. On false the list may hold the names read
// before the error, so callers must discard it. It uses no state of the model, which lets the
// probe job call it.
bool CFolderTreeModel::ListSubfolders(const std::string& folder, bool showHidden,
                                      std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    const std::string base = WithTrailingSeparator(folder);
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each time round because a failed stat on a dangling link would otherwise
        // pass for a reading error.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.' && !showHidden) continue;
        // The entry type usually settles the matter without a stat. Links, and file systems that
        // do not report a type, need the extra look.
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) isDir = IsFolder(base + name);
        if (isDir) names.push_back(name);
    }
    closedir(dir);
    return ok;
}

// Ignores case first, then lets the bytes decide, so "Trip" and "trip" still have a fixed order.
// Sorting, inserting and renaming all use this same order.
bool CFolderTreeModel::NameLess(const std::string& a, const std::string& b)
{
    const int order =
        QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    if (order != 0) return order < 0;
    return a < b;
}

bool CFolderTreeModel::ListFolder(const std::string& folder, std::vector<std::string>& names) const
{
    // A lister that has been set replaces the disk for probes and listings alike, so the expand
    // button and the children come from one source.
    if (m_lister) return m_lister(folder, names);
    return ListSubfolders(folder, ExplorerShowsHiddenFiles(), names);
}

// Costs a full listing, of which only the question whether it is empty is kept.
bool CFolderTreeModel::ProbeSubfolders(const Node* node) const
{
    std::vector<std::string> names;
    // A folder that cannot be looked into keeps its expand button, so it can be tried again.
    if (!ListFolder(node->path, names)) return true;
    return !names.empty();
}

void CFolderTreeModel::StartProbe(const Node* node) const
{
    // Views ask hasChildren again and again; a folder whose probe is still out is not scheduled
    // twice. The set goes by path, so two items showing one folder share a job.
    if (!m_probing.insert(node->path).second) return;
    if (!m_probeWorker) m_probeWorker = std::make_unique<CWorker>();
    auto* model = const_cast<CFolderTreeModel*>(this);
    // The job gets its own copies of the path, the lister and the hidden-files setting. It must
    // not hold the node, which may be removed before the job runs.
    m_probeWorker->Schedule(model, [model, path = node->path, lister = m_lister,
                                    showHidden =
                                        ExplorerShowsHiddenFiles()](CWorker::CJobContext& context) {
        std::vector<std::string> names;
        // A folder that cannot be looked into keeps its expand button, so it can be tried
        // again.
        const bool listed = lister ? lister(path, names) : ListSubfolders(path, showHidden, names);
        const bool hasSubfolders = !listed || !names.empty();
        // The result travels with the path and not with a node pointer, and OnProbed looks up
        // whichever items still show that folder.
        context.Post([model, path, hasSubfolders] { model->OnProbed(path, hasSubfolders); });
    });
}

void CFolderTreeModel::OnProbed(const std::string& path, bool hasSubfolders)
{
    // Cleared even if no item is found any more, so the folder can be probed again later.
    m_probing.erase(path);
    bool changed = false;
    // Every item that shows the folder (a place may lie inside a volume's tree), found along
    // the items already made.
    std::vector<Node*> pending;
    for (const auto& root : m_roots) pending.push_back(root.get());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        // Goes down only where the item's path is a prefix of the probed one: for "/home/pics/"
        // that is "/", then "/home/". The trailing slash keeps "/home/pi/" from matching.
        if (!node->IsDiskFolder() || path.compare(0, node->path.size(), node->path) != 0) continue;
        // An item listed or probed in the meantime already has its answer and keeps it.
        if (node->path == path && !node->listed && node->probe < 0) {
            node->probe = hasSubfolders ? 1 : 0;
            // The views were told yes while waiting, so only a no is news to them.
            changed = changed || !hasSubfolders;
        }
        for (const auto& child : node->children) pending.push_back(child.get());
    }
    // The views keep what hasChildren said until their next layout.
    if (changed) {
        // No row moves; the pair of signals makes the views ask hasChildren again.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

// Safe to call repeatedly, since a listed item returns at once. An unreadable disk folder is still
// unlisted afterwards, so callers that need the children must check.
void CFolderTreeModel::EnsureListed(const QModelIndex& index)
{
    Node* node = NodeOf(index);
    if (!node || node->listed) return;
    if (node->kind == Kind::OfflineRoot)
        ListOfflineRoot(node);
    else if (node->IsOffline())
        ListOfflineFolder(node);
    else
        ListFolderNode(node);
}

void CFolderTreeModel::ListFolderNode(Node* node)
{
    std::vector<std::string> names;
    // Unlisted stays unlisted, so the next expansion tries again.
    if (!ListFolder(node->path, names)) return;
    // InsertChild searches this list by halves and depends on it being in NameLess order.
    std::sort(names.begin(), names.end(), NameLess);
    std::vector<std::unique_ptr<Node>> children;
    // The parent's path ends in "/", so the name is simply appended, and the child's path ends in
    // "/" in turn.
    for (const std::string& name : names)
        children.push_back(
            std::make_unique<Node>(node, Kind::Folder, node->path + name + '/', name));
    SetListed(node, std::move(children));
    node->probe = node->children.empty() ? 0 : 1;
}

// Publishes the first children of an item; it must have none yet, because the list is replaced and
// only insertions are announced.
void CFolderTreeModel::SetListed(Node* node, std::vector<std::unique_ptr<Node>> children)
{
    // Rows must be right before endInsertRows, as views ask for indexes from within that signal.
    Renumber(children);
    // Qt has no insertion of zero rows: the last row would be -1. Only the flag changes.
    if (children.empty()) {
        node->listed = true;
        return;
    }
    beginInsertRows(IndexOf(node), 0, int(children.size()) - 1);
    node->children = std::move(children);
    // Set before the views are told, so that canFetchMore no longer offers the item when they
    // react.
    node->listed = true;
    endInsertRows();
}

void CFolderTreeModel::ListOfflineRoot(Node* node)
{
    const std::set<std::string> keys =
        m_offlineSource ? m_offlineSource("") : std::set<std::string>();
    // Every root key gets an item of its own, even when two cards share a label (cameras name
    // all their cards alike), so that each card's pictures can be reached.
    std::vector<std::unique_ptr<Node>> children;
    for (const std::string& key : keys) {
        const size_t colon = key.find(':');
        // A key without a colon has no label part and gets no item.
        if (colon == std::string::npos) continue;
        // A name loaded from the settings or given by the user takes precedence over the label.
        if (m_volumeNames.find(key) == m_volumeNames.end()) {
            // The label: what lies between the first colon and the root's ":/".
            const std::string rest = key.substr(colon + 1);
            // For the key "7:CARD:/" the rest is "CARD:/", and dropping its last two characters
            // leaves "CARD". A rest shorter than that gives an empty name.
            m_volumeNames[key] = rest.size() >= 2 ? rest.substr(0, rest.size() - 2) : std::string();
        }
        // The name stays empty for now, because whether it needs a serial depends on all the
        // volumes in the list.
        children.push_back(std::make_unique<Node>(node, Kind::OfflineVolume, key, std::string()));
    }
    for (auto& child : children) child->name = ShownVolumeName(child->path, children);
    // By the name shown; the key breaks ties so the order is total.
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return a->name != b->name ? a->name < b->name : a->path < b->path;
    });
    // Noted before the list is moved away.
    const bool none = children.empty();
    SetListed(node, std::move(children));
    if (none) emit offlineEmpty();
}

// Adds the serial only where another volume in the list has the same name: two cards named "CARD"
// with serials 1 and 2 show as "CARD (0000-0001)" and "CARD (0000-0002)".
std::string CFolderTreeModel::ShownVolumeName(
    const std::string& key, const std::vector<std::unique_ptr<Node>>& volumes) const
{
    // Compares the stored names, not those on the items, which may already carry a serial.
    const auto nameOf = [this](const std::string& root) {
        const auto found = m_volumeNames.find(root);
        return found == m_volumeNames.end() ? std::string() : found->second;
    };
    const std::string name = nameOf(key);
    const bool shared = std::any_of(volumes.begin(), volumes.end(), [&](const auto& other) {
        return other->path != key && nameOf(other->path) == name;
    });
    return shared ? name + " (" + VolumeSerialText(key) + ")" : name;
}

// Turns the decimal number before the first colon into hex: "305419896:CARD:/" gives "1234-5678".
// Anything that is not a plain number of at most 32 bits is returned as it stands.
std::string CFolderTreeModel::VolumeSerialText(const std::string& key)
{
    const std::string digits = key.substr(0, key.find(':'));
    // The serial as the volume's own tools show a FAT volume ID: two groups of four hex digits.
    unsigned long long serial = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return digits;
        serial = serial * 10 + unsigned(c - '0');
        // Tested after every digit, so even a very long number stops here before the 64-bit value
        // could wrap.
        if (serial > 0xFFFFFFFFull) return digits;
    }
    if (digits.empty()) return digits;
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", unsigned(serial >> 16),
                  unsigned(serial & 0xFFFF));
    return text;
}

void CFolderTreeModel::ListOfflineFolder(Node* node)
{
    const std::set<std::string> names =
        m_offlineSource ? m_offlineSource(node->path) : std::set<std::string>();
    std::vector<std::unique_ptr<Node>> top;
    // Folder part below the expanded item to its new item: one expansion builds the whole
    // folder tree below the item, in the byte order of the first stored name of each folder.
    std::map<std::string, Node*> made;
    // The set is in byte order, so the names of one folder follow one another and the items are
    // made in that order.
    for (const std::string& name : names) {
        // Takes only names that lie below the item; the item's own key is not longer than itself
        // and is passed over.
        if (name.size() <= node->path.size() || name.compare(0, node->path.size(), node->path))
            continue;
        const std::string rest = name.substr(node->path.size());
        Node* parent = node;
        // Each slash ends one folder part. Below "7:CARD:/", the name "7:CARD:/DCIM/100/A.JPG"
        // gives the parts "DCIM" and "DCIM/100"; the file name after the last slash gets no item.
        for (size_t slash = rest.find('/'); slash != std::string::npos;
             slash = rest.find('/', slash + 1)) {
            // A leading or doubled slash would make a folder without a name.
            if (slash == 0 || rest[slash - 1] == '/') continue;
            const std::string part = rest.substr(0, slash);
            auto found = made.find(part);
            if (found != made.end()) {
                parent = found->second;
                continue;
            }
            auto child = std::make_unique<Node>(parent, Kind::OfflineFolder,
                                                node->path + part + '/', LastComponent(part));
            // This pass creates everything below the child as well, so expanding it later must not
            // ask the source again.
            child->listed = true;
            Node* raw = child.get();
            // First-level items wait in a separate list until SetListed announces them. Deeper
            // ones hang on nodes no view knows yet and need no signals.
            auto& siblings = parent == node ? top : parent->children;
            // Set by hand, because SetListed renumbers the first level only.
            child->row = int(siblings.size());
            siblings.push_back(std::move(child));
            made[part] = raw;
            parent = raw;
        }
    }
    SetListed(node, std::move(top));
}

void CFolderTreeModel::InsertChild(Node* parent, std::unique_ptr<Node> child)
{
    auto& siblings = parent->children;
    // Finds the first sibling that does not sort before the new name; the siblings must already be
    // in NameLess order.
    auto place = std::lower_bound(siblings.begin(), siblings.end(), child->name,
                                  [](const std::unique_ptr<Node>& node, const std::string& name) {
                                      return NameLess(node->name, name);
                                  });
    // Worked out before the insertion, which makes the iterator invalid.
    const int row = int(place - siblings.begin());
    child->parent = parent;
    beginInsertRows(IndexOf(parent), row, row);
    siblings.insert(place, std::move(child));
    // Later siblings have moved down by one, and views may ask for them as soon as endInsertRows
    // signals.
    Renumber(siblings);
    endInsertRows();
}

void CFolderTreeModel::RemoveChild(Node* parent, size_t row)
{
    // Has to come first: giving up a watch needs the node alive, and the erase below destroys it
    // with its whole subtree.
    ForgetWatches(parent->children[row].get());
    beginRemoveRows(IndexOf(parent), int(row), int(row));
    parent->children.erase(parent->children.begin() + long(row));
    Renumber(parent->children);
    endRemoveRows();
}

// Brings one level in line with the disk; items that remain keep their own subtrees, which are not
// compared. False means an invalid or offline item, or a folder that could not be read.
bool CFolderTreeModel::Refresh(const QModelIndex& index)
{
    Node* node = NodeOf(index);
    if (!node || !node->IsDiskFolder()) return false;
    // A first listing is already up to date, so there is nothing to compare.
    if (!node->listed) {
        EnsureListed(index);
        return node->listed;
    }
    std::vector<std::string> names;
    // A folder that cannot be listed now is not an empty folder: its items stay.
    if (!ListFolder(node->path, names)) return false;
    const std::set<std::string> present(names.begin(), names.end());
    // Runs backwards because a removal shifts only the rows after it: with the second and third of
    // three gone, rows 2 and 1 are removed without upsetting the count.
    for (size_t row = node->children.size(); row-- > 0;)
        if (!present.count(node->children[row]->name)) RemoveChild(node, row);
    // Gathered after the removals, so these are exactly the names that need no new item.
    std::set<std::string> shown;
    for (const auto& child : node->children) shown.insert(child->name);
    for (const std::string& name : names) {
        if (shown.count(name)) continue;
        InsertChild(node,
                    std::make_unique<Node>(node, Kind::Folder, node->path + name + '/', name));
    }
    node->probe = node->children.empty() ? 0 : 1;
    return true;
}

// Lists the parent if necessary, so a search may add rows. The path must match exactly, including
// the trailing "/".
QModelIndex CFolderTreeModel::FindChildByPath(const QModelIndex& parent, const std::string& path)
{
    Node* node = NodeOf(parent);
    if (!node) return {};
    EnsureListed(parent);
    for (const auto& child : node->children)
        if (child->path == path) return IndexOf(child.get());
    return {};
}

// Walks down from a root one name at a time, listing each folder on the way. The result is invalid
// for a relative path and for a folder the listings leave out, such as a hidden one while those
// are not shown.
QModelIndex CFolderTreeModel::FindFolder(const std::string& path)
{
    const std::string target = WithTrailingSeparator(path);
    if (target.empty() || target[0] != '/') return {};
    Node* best = nullptr;
    for (const auto& root : m_roots) {
        if (!root->IsDiskFolder() || root->path.empty()) continue;
        if (target.compare(0, root->path.size(), root->path) != 0) continue;
        // The longest matching root wins: a folder inside the pictures place is found there and
        // not by the longer way down from "/".
        if (!best || root->path.size() > best->path.size()) best = root.get();
    }
    if (!best) return {};
    Node* node = best;
    const std::string rest = target.substr(best->path.size());
    size_t start = 0;
    while (start < rest.size()) {
        // Always finds a slash, because the target ends in one and so does the rest whenever it is
        // not empty.
        const size_t slash = rest.find('/', start);
        const std::string name = rest.substr(start, slash - start);
        start = slash + 1;
        // Doubled separators in the path are passed over.
        if (name.empty()) continue;
        const auto findChild = [&]() -> Node* {
            for (const auto& child : node->children)
                if (child->name == name) return child.get();
            return nullptr;
        };
        EnsureListed(IndexOf(node));
        Node* child = findChild();
        if (!child) {
            // The folder may have been made since the listing.
            Refresh(IndexOf(node));
            // Searched afresh, since the refresh may have added or removed children.
            child = findChild();
        }
        if (!child) return {};
        node = child;
    }
    return IndexOf(node);
}

QModelIndex CFolderTreeModel::FindOfflinePath(const std::string& key)
{
    QModelIndex current = OfflineRoot();
    if (!current.isValid()) return {};
    // Every stored path is the key up to and including a slash: "7:CARD:/DCIM/100/" is followed
    // through "7:CARD:/", "7:CARD:/DCIM/" and the whole key. Text after the last slash is ignored,
    // so a file's key leads to its folder.
    for (size_t slash = key.find('/'); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
        current = FindChildByPath(current, key.substr(0, slash + 1));
        if (!current.isValid()) return {};
    }
    return current;
}

// Several items may show one folder, for instance a place and the same folder inside a volume's
// tree. The table has an entry per item, while the system watch is shared and lasts until the last
// entry goes.
void CFolderTreeModel::SetWatched(const QModelIndex& index, bool watched)
{
    Node* node = NodeOf(index);
    if (!node || !node->IsDiskFolder() || node->watched == watched) return;
    const std::string folder = WithoutTrailingSeparator(node->path);
    if (watched) {
        // Asked before the new entry is added; afterwards the count would never be zero.
        if (m_watched.count(folder) == 0) m_watcher.addPath(QString::fromStdString(folder));
        m_watched.emplace(folder, node);
        node->watched = true;
        return;
    }
    auto range = m_watched.equal_range(folder);
    // Removes this item's entry alone; others for the same folder stay.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == node) {
            m_watched.erase(it);
            break;
        }
    }
    node->watched = false;
    // The watcher drops a directory by itself once it is deleted, so it is asked whether it still
    // has the path before removal.
    if (m_watched.count(folder) == 0 &&
        m_watcher.directories().contains(QString::fromStdString(folder)))
        m_watcher.removePath(QString::fromStdString(folder));
}

// Covers the whole subtree, since removing an item destroys its descendants too.
void CFolderTreeModel::ForgetWatches(Node* node)
{
    if (node->watched) SetWatched(IndexOf(node), false);
    for (const auto& child : node->children) ForgetWatches(child.get());
}

void CFolderTreeModel::OnDirectoryChanged(const QString& folder)
{
    if (!m_notifications) return;
    // Works on a copy, because a refresh can remove items and with them entries of the table being
    // walked.
    std::vector<Node*> nodes;
    auto range = m_watched.equal_range(folder.toStdString());
    for (auto it = range.first; it != range.second; ++it) nodes.push_back(it->second);
    for (Node* node : nodes) {
        // A refresh of one item may have removed another item of the same folder.
        bool stillWatched = false;
        // Looks the item up again by address only; it may have been destroyed, so nothing is read
        // through the pointer until it is found.
        auto again = m_watched.equal_range(folder.toStdString());
        for (auto it = again.first; it != again.second; ++it)
            if (it->second == node) stillWatched = true;
        if (stillWatched) Refresh(IndexOf(node));
    }
}

// Exchanges the front of every path in the subtree: renaming "/pics/old/" to "/pics/new/" turns
// "/pics/old/a/" into "/pics/new/a/". The names of the descendants stay.
void CFolderTreeModel::RekeyPaths(Node* node, const std::string& oldPrefix,
                                  const std::string& newPrefix)
{
    if (node->path.compare(0, oldPrefix.size(), oldPrefix) == 0)
        node->path = newPrefix + node->path.substr(oldPrefix.size());
    for (const auto& child : node->children) RekeyPaths(child.get(), oldPrefix, newPrefix);
}

// Updates the model after a rename and moves the item to its sorted place; nothing on disk is
// touched here. Top-level items are returned unchanged.
QModelIndex CFolderTreeModel::SetRenamed(const QModelIndex& index, const std::string& newPath)
{
    Node* node = NodeOf(index);
    if (!node || !node->parent) return index;
    // Watches follow the paths: drop them under the old names, take them again afterwards.
    std::vector<Node*> watched;
    // Gathered before any watch is dropped, because dropping one clears the flag tested here.
    const std::function<void(Node*)> collect = [&](Node* item) {
        if (item->watched) watched.push_back(item);
        for (const auto& child : item->children) collect(child.get());
    };
    collect(node);
    for (Node* item : watched) SetWatched(IndexOf(item), false);

    // A copy, since RekeyPaths changes the node's own path first and still needs the old prefix
    // for the descendants.
    const std::string oldPath = node->path;
    RekeyPaths(node, oldPath, WithTrailingSeparator(newPath));
    node->name = LastComponent(newPath);

    Node* parent = node->parent;
    auto& siblings = parent->children;
    // Counts the siblings that sort before the new name, which is the row the item will have once
    // it has been taken out and put back.
    int target = 0;
    for (const auto& sibling : siblings)
        if (sibling.get() != node && NameLess(sibling->name, node->name)) ++target;
    const int row = node->row;
    // Qt refuses a move of a row onto its own place, so that case is left out.
    if (target != row) {
        const QModelIndex parentIndex = IndexOf(parent);
        // Qt counts the destination with the item still in its old row. Moving row 0 to the end of
        // three gives target 2 but destination 3; moving upwards needs no correction.
        beginMoveRows(parentIndex, row, row, parentIndex, target > row ? target + 1 : target);
        auto moved = std::move(siblings[size_t(row)]);
        siblings.erase(siblings.begin() + row);
        siblings.insert(siblings.begin() + target, std::move(moved));
        Renumber(siblings);
        endMoveRows();
    }
    // Made after the move, when the row is final.
    const QModelIndex result = IndexOf(node);
    emit dataChanged(result, result);
    for (Node* item : watched) SetWatched(IndexOf(item), true);
    return result;
}

// Stored names replace those already held, but items already made keep what they show. Loading
// before the offline root is listed lets these names win over the labels.
void CFolderTreeModel::LoadVolumeNames()
{
    const CqvApp* app = CqvApp::Current();
    if (!app) return;
    platform::RegKey key =
        platform::RegKey::Create(platform::RegRoot::CurrentUser, app->SettingsRoot() + "\\Offline");
    if (!key.IsValid()) return;
    for (const std::string& name : key.ValueNames()) {
        const std::optional<platform::RegValue> value = key.QueryValue(name);
        // Entries read before this point are kept.
        if (!value || name.size() > kMaxVolumeNameBytes) break;
        const std::string text = value->ToString();
        if (text.size() > kMaxVolumeNameBytes) break;
        m_volumeNames[name] = text;
    }
}

void CFolderTreeModel::SaveVolumeNames() const
{
    const CqvApp* app = CqvApp::Current();
    if (!app) return;
    platform::RegKey key =
        platform::RegKey::Create(platform::RegRoot::CurrentUser, app->SettingsRoot() + "\\Offline");
    if (!key.IsValid()) return;
    for (const auto& [root, name] : m_volumeNames) {
        const std::optional<platform::RegValue> stored = key.QueryValue(root);
        const platform::RegValue value = platform::RegValue::String(name);
        // Writes only values that are new or different. Values without a counterpart in the table
        // are left in place.
        if (!stored || *stored != value) key.SetValue(root, value);
    }
}

void CFolderTreeModel::SetVolumeDisplayName(const QModelIndex& volume, const std::string& name)
{
    Node* node = NodeOf(volume);
    if (!node || node->kind != Kind::OfflineVolume || !node->parent) return;
    // Stored before the loop, which judges from this table whether names clash.
    m_volumeNames[node->path] = name;
    // A new name may make two names alike or part them: every volume's shown name follows.
    for (const auto& sibling : node->parent->children) {
        // If one of two volumes named "CARD" is renamed, the other loses its serial as well. Items
        // keep their rows; the list is not sorted again.
        std::string shown = ShownVolumeName(sibling->path, node->parent->children);
        if (shown == sibling->name) continue;
        sibling->name = std::move(shown);
        const QModelIndex changed = IndexOf(sibling.get());
        emit dataChanged(changed, changed);
    }
    SaveVolumeNames();
}

// Takes the item out of the tree only. Top-level items have no parent and cannot be removed this
// way.
void CFolderTreeModel::RemoveItem(const QModelIndex& index)
{
    Node* node = NodeOf(index);
    if (!node || !node->parent) return;
    RemoveChild(node->parent, size_t(node->row));
}

bool CFolderTreeModel::SetNotifications(bool on)
{
    const bool previous = m_notifications;
    // Set before the check below, which returns at once while notifications are off.
    m_notifications = on;
    // A card put in or pulled meanwhile is not missed.
    if (on && !previous) CheckVolumes();
    // The previous state lets a caller restore it, so that nested switching off works.
    return previous;
}

// Reduces the mounted volumes to comparable text, one entry each, so a changed label counts as
// much as a changed mount point. The order of the volumes matters too.
std::vector<std::string> CFolderTreeModel::VolumeSignature() const
{
    std::vector<std::string> signature;
    for (const platform::Volume& volume : platform::MountedVolumes())
        signature.push_back(volume.mountPoint + '\n' + volume.label);
    return signature;
}

void CFolderTreeModel::CheckVolumes()
{
    // The old signature is kept while notifications are off, so a change made meanwhile still
    // shows as a difference later.
    if (!m_notifications) return;
    std::vector<std::string> signature = VolumeSignature();
    // The mount table also changes for mounts that are not among the listed volumes; those end
    // here.
    if (signature == m_volumeSignature) return;
    m_volumeSignature = std::move(signature);
    // Only announces the change; the tree keeps its old roots until BuildRoots is called.
    emit rootsChanged();
}
