// What one weight costs in the client library: the value texts of its log line, the search for
// its descriptor, and the whole dispatch of a read confirmation with logging off and on.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstring>

#include "klxwin/KlxWin.h"
#include "klxwin/KlxWinConvert.h"
#include "klxwin/KlxWinDispatch.h"
#include "klxwin/KlxWinParameter.h"
#include "klxwin/KlxWinStatus.h"
#include "klxwin/ResultCodes.h"

namespace {

constexpr TKluid kScale = 0xC8010007;

void ResultText(benchmark::State& state) {
    TResultCode code = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ResultCodeText(code++ % 400));
}
BENCHMARK(ResultText);

void Real32Text(benchmark::State& state) {
    float weight = 1234.5678f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Real32ToText(weight));
        weight += 0.25f;
    }
}
BENCHMARK(Real32Text);

void WeightText(benchmark::State& state) {
    double weight = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToFixedText(weight, 0));
        weight += 0.25;
    }
}
BENCHMARK(WeightText);

// The application's ten descriptors, spread over five registries.
void RegisterScaleParameters() {
    RegisterParameterUInt32(200, 15, 0, "adjustment counter", acRW);
    RegisterParameterUInt8(200, 22, 0, "unit", acRW);
    RegisterParameterUInt8(200, 22, 2, "division", acRW);
    RegisterParameterUInt32(200, 22, 1, "capacity", acRW);
    RegisterParameterUInt16(200, 15, 1, "firmware checksum", acRO);
    RegisterParameterUInt32(200, 12, 3, "signature time", acRW);
    RegisterParameterUInt32(200, 12, 0, "mode", acRW);
    RegisterParameterByte7(200, 41, 8, "weight periodical", acRS);
    RegisterParameterReal32(200, 41, 3, "weight unrounded", acRS)->OnReadConfirmation =
        [](PParameterReal32, TKluid, float value, TResultCode) { benchmark::DoNotOptimize(value); };
    RegisterParameterUInt8(200, 41, 5, "zero indication", acRW);
}

void WeightConfirmation(benchmark::State& state) {
    const bool logging = state.range(0) != 0;
    QTemporaryDir folder;
    KlxWin_Status().SetLogFileName(folder.filePath("bench.log"));
    KlxWin_Status().SetLogging(logging);
    TConfirmationRecord record{};
    record.Kluid = kScale;
    record.Index = 41;
    record.Subindex = 3;
    record.Len = 4;
    const float weight = 1234.5f;
    std::memcpy(record.Dat, &weight, sizeof weight);
    for (auto _ : state) ReadConfirmation(&record);
    KlxWin_Status().SetLogging(false);
}
BENCHMARK(WeightConfirmation)->Arg(0)->Arg(1)->ArgName("logging");

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterScaleParameters();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
