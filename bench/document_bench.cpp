// Loading and saving a document: in memory (the archive layout alone) and
// through a file on disk (with the atomic replace); the cost of the undo
// record a setter keeps, and of a step back and forth.
#include "document/korveler_doc.h"
#include "document/kvx_file.h"
#include "base/unit_type.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

CKorvelerDoc& BenchDoc()
{
    static CKorvelerDoc doc = [] {
        CKorvelerDoc d;
        d.OnNewDocument();
        for (int p = 0; p < kPresetCount; ++p) {
            d.SetName(p, "Bench preset " + std::to_string(p));
            d.SetNotes(p, std::string(200, 'n'));
        }
        return d;
    }();
    return doc;
}

void BM_SaveToBytes(benchmark::State& state)
{
    const CKorvelerDoc& doc = BenchDoc();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.SaveToBytes());
    state.SetBytesProcessed(state.iterations() * std::int64_t(kKvxFileBytes));
}
BENCHMARK(BM_SaveToBytes);

void BM_LoadFromBytes(benchmark::State& state)
{
    const auto bytes = BenchDoc().SaveToBytes();
    CKorvelerDoc doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.LoadFromBytes(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_LoadFromBytes);

std::string BenchPath() { return (std::filesystem::temp_directory_path() / "korvel_document_bench.kvx").string(); }

void BM_SaveDocumentToDisk(benchmark::State& state)
{
    CKorvelerDoc& doc = BenchDoc();
    const std::string path = BenchPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnSaveDocument(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveDocumentToDisk);

void BM_OpenDocumentFromDisk(benchmark::State& state)
{
    const std::string path = BenchPath();
    BenchDoc().OnSaveDocument(path);
    CKorvelerDoc doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnOpenDocument(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenDocumentFromDisk);

// One mouse move of a handle drag: the setter with its undo record (the
// current preset's record kept before and after and merged into the open entry).
void BM_HandleDragMove(benchmark::State& state)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    int step = 0;
    for (auto _ : state) {
        doc.SetPeqFreqGain(200 + step % 100, step % 120, 0, 2);
        ++step;
    }
    benchmark::DoNotOptimize(doc.History().Size());
}
BENCHMARK(BM_HandleDragMove);

// Undo and redo of a tree reorder: all ten records restored.
void BM_UndoRedoReorder(benchmark::State& state)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    {
        const CKorvelerDoc::EditScope edit(doc, EditKey{EditKind::Reorder, -1, -1, 0, -1});
        std::rotate(doc.presetOrder, doc.presetOrder + 1, doc.presetOrder + kPresetCount);
    }
    for (auto _ : state) {
        doc.Undo();
        doc.Redo();
    }
}
BENCHMARK(BM_UndoRedoReorder);

} // namespace
