// Throughput of the firmware cipher and digest: AES-256-CBC over one image chunk in both directions, MD5 over
// runs of several sizes, and a whole container round trip of an image of the largest DSP size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "utilities/fwupdate/aes_cipher.h"
#include "utilities/fwupdate/firmware_file.h"
#include "utilities/fwupdate/md5.h"

namespace fw = ro730::fwupdate;

namespace {

std::vector<std::uint8_t> Data(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  std::uint32_t x = 1;
  for (auto& b : d) {
    x = x * 214013u + 2531011u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return d;
}

void BM_AesCbcEncrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto in = Data(n);
  std::vector<std::uint8_t> out(n + 16);
  const auto key = Data(32);
  fw::CAesCipher aes;
  aes.Init(fw::CAesCipher::kModeCbc, fw::CAesCipher::kDirEncrypt, key.data(), fw::CAesCipher::kKey256, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(aes.PadEncrypt(in.data(), static_cast<int>(n), out.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesCbcEncrypt)->Arg(16)->Arg(4096)->Arg(179200);

void BM_AesCbcDecrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto in = Data(n);
  std::vector<std::uint8_t> out(n);
  const auto key = Data(32);
  fw::CAesCipher aes;
  aes.Init(fw::CAesCipher::kModeCbc, fw::CAesCipher::kDirDecrypt, key.data(), fw::CAesCipher::kKey256, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(aes.BlockDecrypt(in.data(), static_cast<int>(8 * n), out.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesCbcDecrypt)->Arg(16)->Arg(4096)->Arg(179200);

void BM_Md5(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto in = Data(n);
  for (auto _ : state) {
    fw::Md5 md5;
    md5.Update(in.data(), n);
    benchmark::DoNotOptimize(md5.Final());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(14)->Arg(4096)->Arg(1000000);

// 163840 DSP words as text records of 13 bytes.
void BM_ContainerRoundTrip(benchmark::State& state) {
  const auto plain = Data(163840 * 13);
  fw::CFirmwareFile codec;
  codec.SetChunkKiB(175);
  const fw::FileId id = fw::FileIdFromString("0110020261218195300");
  std::vector<std::uint8_t> container;
  std::vector<std::uint8_t> back;
  for (auto _ : state) {
    codec.EncryptBytes(plain, "tornelu_wavrek", id, &container);
    codec.DecryptBytes(container, "tornelu_wavrek", id, &back);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_ContainerRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
