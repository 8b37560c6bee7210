// The runtime folder that holds the single-instance lock and the activation
// socket: the session's folder only when it is this user's alone, else a
// folder of the program's own in the temporary folder, and nothing when that
// one is not this user's either. "Another user" is a uid passed in that owns
// none of the test's files, since the tests do not run as someone else.

#include "core/appfolders.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How a test sets up a candidate folder.
enum class Entry { Absent, Private, Mode0755, SymlinkToPrivate, File };

// Mode bits of path itself (not of what a link points to); -1 when absent.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool make(const QString &path, Entry entry, const QString &linkTarget)
{
    const QByteArray name = QFile::encodeName(path);
    switch (entry) {
    case Entry::Absent:
        return true;
    case Entry::Private:
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0700) == 0;
    case Entry::Mode0755:
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0755) == 0;
    case Entry::SymlinkToPrivate:
        return make(linkTarget, Entry::Private, {})
            && ::symlink(QFile::encodeName(linkTarget).constData(), name.constData()) == 0;
    case Entry::File: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    }
    return false;
}

// A variable as it was, set or not, to be put back.
class EnvironmentVariable final
{
public:
    explicit EnvironmentVariable(const char *name)
        : m_name(name)
        , m_set(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    void restore() const
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_set;
    QByteArray m_value;
};

} // namespace

Q_DECLARE_METATYPE(Entry)

class TstRuntimeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void pick_data();
    void pick();
    void thisUsersFolderFromTheEnvironment();
};

void TstRuntimeFolder::pick_data()
{
    QTest::addColumn<QString>("xdgGiven"); // unset, absolute or relative
    QTest::addColumn<Entry>("xdg");
    QTest::addColumn<Entry>("fallback");
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<QString>("chosen"); // "xdg", "fallback" or empty for none
    QTest::addColumn<QString>("error"); // part of the refusal

    const QString none;
    const QString unset = QStringLiteral("unset");
    const QString absolute = QStringLiteral("absolute");
    const QString relative = QStringLiteral("relative");
    const QString xdg = QStringLiteral("xdg");
    const QString fb = QStringLiteral("fallback");
    // clang-format off
    QTest::newRow("runtime dir private")               << absolute << Entry::Private          << Entry::Absent   << false << xdg  << none;
    QTest::newRow("runtime dir unset")                 << unset    << Entry::Absent           << Entry::Absent   << false << fb   << none;
    QTest::newRow("runtime dir missing")               << absolute << Entry::Absent           << Entry::Absent   << false << fb   << none;
    QTest::newRow("runtime dir mode 0755")             << absolute << Entry::Mode0755         << Entry::Absent   << false << fb   << none;
    QTest::newRow("runtime dir a symlink")             << absolute << Entry::SymlinkToPrivate << Entry::Absent   << false << fb   << none;
    QTest::newRow("runtime dir relative")              << relative << Entry::Private          << Entry::Absent   << false << fb   << none;
    QTest::newRow("runtime dir a file")                << absolute << Entry::File             << Entry::Absent   << false << fb   << none;
    // Nothing the test makes is that user's, so the fallback that the pick
    // makes is refused too: what counts is that the runtime dir is not taken.
    QTest::newRow("runtime dir another user's")        << absolute << Entry::Private          << Entry::Absent   << true  << none << QStringLiteral("属于另一个用户");
    QTest::newRow("fallback private")                  << unset    << Entry::Absent           << Entry::Private  << false << fb   << none;
    QTest::newRow("fallback mode 0755 is made 0700")   << unset    << Entry::Absent           << Entry::Mode0755 << false << fb   << none;
    QTest::newRow("fallback another user's")           << unset    << Entry::Absent           << Entry::Private  << true  << none << QStringLiteral("属于另一个用户");
    QTest::newRow("fallback a file")                   << unset    << Entry::Absent           << Entry::File     << false << none << QStringLiteral("不是文件夹");
    QTest::newRow("fallback a symlink")                << unset    << Entry::Absent           << Entry::SymlinkToPrivate << false << none << QStringLiteral("符号链接");
    QTest::newRow("bad runtime dir, fallback a file")  << absolute << Entry::Mode0755         << Entry::File     << false << none << QStringLiteral("不是文件夹");
    // clang-format on
}

void TstRuntimeFolder::pick()
{
    QFETCH(QString, xdgGiven);
    QFETCH(Entry, xdg);
    QFETCH(Entry, fallback);
    QFETCH(bool, otherUser);
    QFETCH(QString, chosen);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString xdgPath = dir.filePath(QStringLiteral("run"));
    const QString fallbackPath = dir.filePath(QStringLiteral("vantrel-1000"));
    QVERIFY(make(xdgPath, xdg, dir.filePath(QStringLiteral("run-target"))));
    QVERIFY(make(fallbackPath, fallback, dir.filePath(QStringLiteral("fallback-target"))));
    const int xdgModeBefore = modeOf(xdgPath);
    const uid_t uid = otherUser ? ::geteuid() + 4242 : ::geteuid();

    const appfolders::RuntimeFolder picked
        = appfolders::pickRuntimeFolder(xdgGiven == QLatin1String("absolute") ? xdgPath
                : xdgGiven == QLatin1String("relative") ? QDir::current().relativeFilePath(xdgPath)
                                                        : QString(),
            fallbackPath, uid);

    const QString expectedPath = chosen == QLatin1String("xdg") ? xdgPath
        : chosen == QLatin1String("fallback")                   ? fallbackPath
                                                                : QString();
    QCOMPARE(picked.path, expectedPath);
    if (error.isEmpty()) {
        QCOMPARE(picked.error, QString());
    } else {
        QVERIFY2(picked.error.contains(error), qPrintable(picked.error));
        // The refusal names the folder that was refused.
        QVERIFY2(picked.error.contains(fallbackPath), qPrintable(picked.error));
    }
    // The session's folder is never changed, however it was found.
    QCOMPARE(modeOf(xdgPath), xdgModeBefore);
    if (chosen == QLatin1String("fallback"))
        QCOMPARE(modeOf(fallbackPath), 0700);
    if (chosen == QLatin1String("xdg"))
        QVERIFY(!QFile::exists(fallbackPath));
    // A refused link is left as it is, and what it points to untouched.
    if (fallback == Entry::SymlinkToPrivate)
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("fallback-target"))), 0700);
}

void TstRuntimeFolder::thisUsersFolderFromTheEnvironment()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const EnvironmentVariable savedXdg("XDG_RUNTIME_DIR");
    const EnvironmentVariable savedTmp("TMPDIR");
    const QString run = dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(run));
    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const appfolders::RuntimeFolder session = appfolders::runtimeFolder();
    qunsetenv("XDG_RUNTIME_DIR");
    const appfolders::RuntimeFolder own = appfolders::runtimeFolder();
    savedXdg.restore();
    savedTmp.restore();

    QCOMPARE(session.path, run);
    QCOMPARE(own.path, dir.filePath(QStringLiteral("vantrel-%1").arg(::geteuid())));
    QCOMPARE(modeOf(own.path), 0700);
}

VANTREL_GUILESS_TEST_MAIN(TstRuntimeFolder)
#include "tst_runtimefolder.moc"
