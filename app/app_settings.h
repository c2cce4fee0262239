#pragma once
// Settings kept between runs: the five values of the sections "Remote" and
// "Options", the response graph's views ("Options", editing/graph_views.h)
// and the list of the four most recently used documents. They
// live under the company key "ZEV Electronics Applications", program
// "Korveler" (or where controls/program_settings.h says); tests hand in a
// settings file of their own instead. The main window's place is kept
// beside them ("Options"/"Window Placement").
#include <QString>
#include <QStringList>

class QSettings;
class SerialLink;

constexpr int kRecentFileCount = 4;

// Reads the five values and the views, with their defaults where a value is missing: the
// connection type into link, the others into the program-wide values; the
// link starts at the stored speed.
void ReadProgramSettings(QSettings& settings, SerialLink& link);
// Writes the five values and the views back, the connection type from link.
void WriteProgramSettings(QSettings& settings, const SerialLink& link);
// Writes the response graph's views alone, as soon as the user switched one.
void WriteGraphViews(QSettings& settings);

// The recent-file list ("Recent File List"/"File1".."File4"), newest first.
class CRecentFileList {
public:
    void Read(QSettings& settings);
    void Write(QSettings& settings) const;
    // Puts path first, dropping an older entry of the same path and the oldest beyond four.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Entries() const { return m_entries; }

private:
    QStringList m_entries;
};
