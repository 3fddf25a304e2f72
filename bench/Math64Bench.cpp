// Cost of the 64-bit division behind the IA32 runtime helpers, on the host:
// 1,024 divisions of full-width dividends by divisors of the given width,
// against the host compiler's own division of the same operands. The long
// division takes one step per quotient bit, so narrow divisors cost most.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "BaseKit/CompilerRuntimeLib/Math64.h"

namespace {

std::vector<std::pair<uint64_t, uint64_t>> Operands(int DivisorBits) {
  std::mt19937_64 Generator(7);
  std::vector<std::pair<uint64_t, uint64_t>> Pairs(1024);
  for (auto& [Dividend, Divisor] : Pairs) {
    Dividend = Generator();
    Divisor = (Generator() >> (64 - DivisorBits)) | 1;
  }
  return Pairs;
}

void BM_DivideU64x64(benchmark::State& state) {
  const auto Pairs = Operands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& [Dividend, Divisor] : Pairs) {
      UINT64 Remainder;
      benchmark::DoNotOptimize(DivideU64x64(Dividend, Divisor, &Remainder));
      benchmark::DoNotOptimize(Remainder);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Pairs.size()));
}
BENCHMARK(BM_DivideU64x64)->Arg(20)->Arg(32)->Arg(48)->Arg(64);

void BM_CompilerDivision(benchmark::State& state) {
  const auto Pairs = Operands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& [Dividend, Divisor] : Pairs) {
      benchmark::DoNotOptimize(Dividend / Divisor);
      benchmark::DoNotOptimize(Dividend % Divisor);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Pairs.size()));
}
BENCHMARK(BM_CompilerDivision)->Arg(20)->Arg(32)->Arg(48)->Arg(64);

}  // namespace
