#include "setup/folder_picker.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

#include "platform/paths.h"

namespace velmir {

namespace {

QLabel* label(QWidget* parent, const char* text, int x, int y, int w, int h = 16) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// The mount point under which a folder lies: the longest root path that is a
// prefix of it.
int driveOf(const QComboBox* drives, const QString& folder) {
    int best = -1, bestLength = -1;
    for (int i = 0; i < drives->count(); ++i) {
        QString root = drives->itemData(i).toString();
        const QString prefix = root.endsWith('/') ? root : root + '/';
        if ((folder == root || folder.startsWith(prefix)) && root.size() > bestLength) {
            best = i;
            bestLength = int(root.size());
        }
    }
    return best;
}

} // namespace

FolderPicker::FolderPicker(QWidget* parent) : QDialog(parent) {
    setObjectName("TFileCtrls");
    setWindowTitle(QStringLiteral("Directory/Folder Browser"));
    setFixedSize(489, 291);
    setModal(true);

    auto* instruction =
        label(this, "Select the disk drive then the directory/folder that holds the desired file.",
              10, 8, 470, 18);
    instruction->setObjectName("Label1");

    auto* drivesLabel = label(this, "Disk Drives:", 10, 32, 200);
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");
    DriveComboBox1->setGeometry(10, 50, 220, 24);
    drivesLabel->setBuddy(DriveComboBox1);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        QString name = volume.displayName();
        DriveComboBox1->addItem(name == root ? root : root + QStringLiteral("  [") + name + ']',
                                root);
    }
    if (DriveComboBox1->findData(QStringLiteral("/")) < 0)
        DriveComboBox1->insertItem(0, QStringLiteral("/"), QStringLiteral("/"));
    DriveComboBox1->setAccessibleName(QStringLiteral("Disk Drives"));

    auto* foldersLabel = label(this, "Directories/folders", 10, 80, 220);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setGeometry(10, 98, 220, 150);
    DirectoryListBox1->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setAccessibleName(QStringLiteral("Directories/folders"));
    foldersLabel->setBuddy(DirectoryListBox1);

    auto* filesLabel = label(this, "Files in this directory/folder are:", 244, 32, 236);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setGeometry(244, 50, 236, 198);
    FileListBox1->setAccessibleName(QStringLiteral("Files in this directory/folder are"));
    filesLabel->setBuddy(FileListBox1);

    DirLabel = label(this, "", 10, 256, 300, 26);
    DirLabel->setObjectName("DirLabel");
    DirLabel->setAccessibleName(QStringLiteral("Current folder"));
    DirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(318, 256, 78, 26);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(402, 256, 78, 26);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    connect(DriveComboBox1, &QComboBox::activated, this, [this](int i) { chooseDrive(i); });
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (!index.isValid())
                    return;
                folder_ = model_->filePath(index);
                showFiles();
            });

    // The model reads folders in the background: once the current folder's
    // parents are read, it is shown.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        const QModelIndex at = model_->index(folder_);
        if (at.isValid() && DirectoryListBox1->currentIndex() != at) {
            const QSignalBlocker block(DirectoryListBox1->selectionModel());
            DirectoryListBox1->setCurrentIndex(at);
        }
        if (at.isValid())
            DirectoryListBox1->scrollTo(at);
    });

    setCurrentFolder(QDir::currentPath());
}

void FolderPicker::chooseDrive(int index) {
    const QString root = DriveComboBox1->itemData(index).toString();
    if (root.isEmpty())
        return;
    DirectoryListBox1->setRootIndex(model_->index(root));
    folder_ = root;
    DirectoryListBox1->setCurrentIndex(QModelIndex());
    showFiles();
}

void FolderPicker::setCurrentFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const int drive = driveOf(DriveComboBox1, clean);
    if (drive >= 0) {
        DriveComboBox1->setCurrentIndex(drive);
        DirectoryListBox1->setRootIndex(model_->index(DriveComboBox1->itemData(drive).toString()));
    }
    folder_ = clean;
    const QModelIndex at = model_->index(clean);
    if (at.isValid()) {
        const QSignalBlocker block(DirectoryListBox1->selectionModel());
        DirectoryListBox1->setCurrentIndex(at);
        DirectoryListBox1->scrollTo(at);
        DirectoryListBox1->expand(at);
    }
    showFiles();
}

void FolderPicker::showFiles() {
    DirLabel->setText(folder_);
    FileListBox1->clear();
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        if (name.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive))
            FileListBox1->addItem(name);
}

QString FolderPicker::heldFolder(const QString& nativeFolder) {
    QString held = QString::fromStdString(heldPath(nativeFolder.toStdString()));
    while (held.size() > 1 && held.endsWith('\\'))
        held.chop(1);
    return held;
}

} // namespace velmir
