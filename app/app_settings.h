#pragma once
// Settings kept between runs: the five values of the sections "Remote" and
// "Options" and the list of the four most recently used documents. They
// live under the company key "ZEV Electronics Applications", program
// "Korveler" (or where controls/program_settings.h says); tests hand in a
// settings file of their own instead. The main window's place is kept
// beside them ("Options"/"Window Placement").
#include <QString>
#include <QStringList>

class QSettings;

constexpr int kRecentFileCount = 4;

// Reads the five values into the program-wide values, with their defaults
// where a value is missing.
void ReadProgramSettings(QSettings& settings);
// Writes the five program-wide values back.
void WriteProgramSettings(QSettings& settings);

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
