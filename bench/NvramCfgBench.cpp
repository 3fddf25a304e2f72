// Wall-clock cost of the NVRAM configuration checks on the simulated
// server: a search of the whole default binary for an image it does not
// hold (the longest search), the check of both password records (two
// CRC-32 tables built), the four identity-field validators, and one CRC-32
// of a record's 32 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/NvramCfg.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

// A later-pass boot enumerates the ASIC and validates nothing; the NVRAM
// then carries both signatures and two records with their checksums.
std::unique_ptr<tvx::sim::BootSession> configuredServer() {
  tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  scenario.server.asic.resetSequence = 0x01;
  auto session = std::make_unique<tvx::sim::BootSession>(scenario);
  session->boot(_ModuleEntryPoint);
  auto nvram = session->server().nvram();
  nvram.write(0x4C, std::string_view("KVR", 4));
  nvram.write(0x10100, std::string_view("Vantor Systems Corporation", 27));
  for (uint32_t record = 0; record < 2; ++record) {
    UINT8 Data[32];
    for (uint32_t i = 0; i < 32; ++i) Data[i] = uint8_t(0x41 + i + record);
    nvram.write(0x10000 + record * 0x20, std::span<const uint8_t>(Data, 32));
    UINT8 Sum = 0;
    for (UINT8 Byte : Data) Sum = UINT8(Sum + Byte);
    nvram[0x10040 + record] = UINT8(0x100 - Sum);
    const UINT32 Crc = CalculateCrc32(Data, 32);
    nvram.write(0x10048 + record * 8, std::span(reinterpret_cast<const uint8_t*>(&Crc), 4));
  }
  return session;
}

void BM_FindDefaultImageMissingFromTheDefaultBinary(benchmark::State& state) {
  tvx::sim::BootSession session(tvx::sim::defaultScenario());
  for (auto _ : state) {
    session.run([] {
      DEFAULT_IMAGE Image;
      benchmark::DoNotOptimize(FindDefaultImage(&gDefaultBinaryArea, DEFAULT_IMAGE_ASSET_TAG_SIGNATURE, &Image));
    });
  }
  state.SetBytesProcessed(state.iterations() * gDefaultBinaryArea.Size);
}
BENCHMARK(BM_FindDefaultImageMissingFromTheDefaultBinary)->Unit(benchmark::kMillisecond);

void BM_ValidateAllPasswords(benchmark::State& state) {
  auto session = configuredServer();
  for (auto _ : state) {
    session->run([] { ValidateAllPasswords(&gTvxFn2NvramPpi); });
  }
}
BENCHMARK(BM_ValidateAllPasswords)->Unit(benchmark::kMicrosecond);

void BM_IdentityFieldValidators(benchmark::State& state) {
  auto session = configuredServer();
  for (auto _ : state) {
    session->run([] {
      ValidateProductId(&gTvxFn2NvramPpi);
      ValidateSerialNumber(&gTvxFn2NvramPpi);
      ValidateAssetTag(&gTvxFn2NvramPpi);
      ValidatePsf(&gTvxFn2NvramPpi);
    });
  }
}
BENCHMARK(BM_IdentityFieldValidators)->Unit(benchmark::kMicrosecond);

void BM_CalculateCrc32OfARecord(benchmark::State& state) {
  UINT8 Data[32] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalculateCrc32(Data, sizeof(Data)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CalculateCrc32OfARecord);

}  // namespace
