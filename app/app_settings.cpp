/*
 * Moves the kept preferences between QSettings and the program's objects. The link's three values
 * are read into and written from the SerialLink itself, and the rest go to ProgramSettings. One
 * table of graph-view keys drives both reading and writing. The recent-file list keeps at most
 * kRecentFileCount paths, newest first, and writes them as File1, File2 and so on under one
 * section.
 */
#include "app/app_settings.h"

#include "comms/serial_link.h"
#include "base/unit_type.h"

#include <QSettings>

namespace {

// A missing key or a value that does not convert to an integer, such as "abc", yields fallback, so
// a damaged settings file cannot put garbage into the link.
int ReadInt(QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

const QString kRecentSection = QStringLiteral("Recent File List");

// The response graph's views, each 0 or 1.
struct ViewKey {
    const char* key;
    bool GraphViews::*view;
};
// Each entry pairs a settings key with a pointer to a GraphViews member, so ReadProgramSettings
// and WriteGraphViews walk the same list. A new view needs only one more row here.
constexpr ViewKey kViewKeys[] = {
    {"Options/Realised Response", &GraphViews::realised},
    {"Options/Phase", &GraphViews::phase},
    {"Options/Sum of Outputs", &GraphViews::sum},
};

} // namespace

void ReadProgramSettings(QSettings& settings, SerialLink& link, ProgramSettings& prefs)
{
    // The defaults used when nothing is kept are type 0, port 1, speed index 6, Q/BW 1 and tree
    // width 180. The views default to off.
    link.SetConnectionType(ReadInt(settings, QStringLiteral("Remote/Type"), 0));
    link.SetPortIndex(ReadInt(settings, QStringLiteral("Remote/COM No"), 1));
    link.SetBaudIndex(ReadInt(settings, QStringLiteral("Remote/Speed"), 6));
    prefs.display.showQ = ReadInt(settings, QStringLiteral("Options/Q / BW"), 1);
    prefs.splitPos = ReadInt(settings, QStringLiteral("Options/Split Pos"), 180);
    for (const ViewKey& k : kViewKeys)
        prefs.display.views.*k.view = ReadInt(settings, QString::fromLatin1(k.key), 0) != 0;
}

void WriteGraphViews(QSettings& settings, const GraphViews& views)
{
    for (const ViewKey& k : kViewKeys)
        settings.setValue(QString::fromLatin1(k.key), views.*k.view ? 1 : 0);
    // The views are synced at once because this is also called on every toggle, not only at exit.
    settings.sync();
}

void WriteProgramSettings(QSettings& settings, const SerialLink& link, const ProgramSettings& prefs)
{
    settings.setValue(QStringLiteral("Remote/Type"), link.ConnectionType());
    settings.setValue(QStringLiteral("Remote/COM No"), link.PortIndex());
    // The speed the link ends with: one the identify search found is kept
    // for the next run.
    settings.setValue(QStringLiteral("Remote/Speed"), link.BaudIndex());
    settings.setValue(QStringLiteral("Options/Q / BW"), prefs.display.showQ);
    settings.setValue(QStringLiteral("Options/Split Pos"), prefs.splitPos);
    WriteGraphViews(settings, prefs.display.views);
}

// Empty or missing entries are skipped, so gaps close up. If only File1 and File3 hold paths, the
// list has two entries.
void CRecentFileList::Read(QSettings& settings)
{
    m_entries.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = settings.value(kRecentSection + QStringLiteral("/File%1").arg(i)).toString();
        if (!path.isEmpty())
            m_entries << path;
    }
}

void CRecentFileList::Write(QSettings& settings) const
{
    // The whole section is removed first, so keys left over from a longer earlier list do not come
    // back on the next Read.
    settings.remove(kRecentSection);
    for (int i = 0; i < m_entries.size(); ++i)
        settings.setValue(kRecentSection + QStringLiteral("/File%1").arg(i + 1), m_entries[i]);
    settings.sync();
}

// Example: starting from [a, b, c, d], Add(c) gives [c, a, b, d], and then Add(e) gives [e, c, a,
// b]. An empty path is ignored.
void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > kRecentFileCount)
        m_entries.removeLast();
}

void CRecentFileList::Remove(const QString& path) { m_entries.removeAll(path); }
