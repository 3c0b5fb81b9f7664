// ro730_fwpack: builds encrypted firmware image files from plain images, and reads them back.
//
//   ro730_fwpack pack dsp|fpga <plain image> <image file> [<file id>]
//   ro730_fwpack unpack <image file> <plain image>
//   ro730_fwpack info <image file>
//
// The container settings come from the file named by RO730_FWUPDATE_CONFIG (else the defaults). The file id
// defaults to a new one from the local time. Exit status 0 on success, 1 on a refusal, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "utilities/fwupdate/firmware_settings.h"
#include "utilities/fwupdate/image_file.h"

namespace fw = ro730::fwupdate;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ro730_fwpack pack dsp|fpga <plain image> <image file> [<file id>]\n"
               "       ro730_fwpack unpack <image file> <plain image>\n"
               "       ro730_fwpack info <image file>\n");
  return 2;
}

bool ReadAll(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::uint8_t portion[65536];
  std::size_t n;
  while ((n = std::fread(portion, 1, sizeof portion, f)) > 0) {
    bytes->insert(bytes->end(), portion, portion + n);
    if (bytes->size() > fw::kMaxPlainBytes) break;
  }
  const bool good = !std::ferror(f);
  std::fclose(f);
  return good;
}

int Pack(int argc, char** argv, const fw::ContainerSettings& settings) {
  if (argc < 5 || argc > 6) return Usage();
  fw::ImageType type;
  if (std::strcmp(argv[2], "dsp") == 0) {
    type = fw::ImageType::kDsp;
  } else if (std::strcmp(argv[2], "fpga") == 0) {
    type = fw::ImageType::kFpga;
  } else {
    return Usage();
  }
  std::vector<std::uint8_t> plain;
  if (!ReadAll(argv[3], &plain)) {
    std::fprintf(stderr, "ro730_fwpack: %s cannot be read\n", argv[3]);
    return 1;
  }
  const std::string id = argc == 6 ? std::string(argv[5]) : fw::NewFileIdString(std::time(nullptr));
  std::string error;
  if (fw::WriteImageFile(argv[4], type, plain, fw::FileIdFromString(id), settings, &error) != fw::kFwDone) {
    std::fprintf(stderr, "ro730_fwpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Unpack(int argc, char** argv, const fw::ContainerSettings& settings, bool write) {
  if (argc != (write ? 4 : 3)) return Usage();
  fw::FirmwareImage image;
  std::string error;
  if (fw::LoadImageFile(argv[2], settings, &image, &error) != fw::kFwDone) {
    std::fprintf(stderr, "ro730_fwpack: %s\n", error.c_str());
    return 1;
  }
  if (!write) {
    std::printf("type %s\nid %s\nbytes %zu\n", image.type == fw::ImageType::kDsp ? "dsp" : "fpga",
                fw::FileIdToString(image.id).c_str(), image.bytes.size());
    return 0;
  }
  std::FILE* f = std::fopen(argv[3], "wb");
  const bool good = f != nullptr && std::fwrite(image.bytes.data(), 1, image.bytes.size(), f) == image.bytes.size();
  if (f != nullptr && std::fclose(f) != 0) return 1;
  if (!good) {
    std::fprintf(stderr, "ro730_fwpack: %s cannot be written\n", argv[3]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  fw::ContainerSettings settings;
  std::string error;
  if (!fw::LoadContainerSettings(&settings, &error)) {
    std::fprintf(stderr, "ro730_fwpack: %s\n", error.c_str());
    return 1;
  }
  const std::string command = argv[1];
  if (command == "pack") return Pack(argc, argv, settings);
  if (command == "unpack") return Unpack(argc, argv, settings, true);
  if (command == "info") return Unpack(argc, argv, settings, false);
  return Usage();
}
