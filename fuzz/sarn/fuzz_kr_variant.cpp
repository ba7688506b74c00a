// Decodes arbitrary bytes as an engine variant: the first two bytes give the
// descriptor's unit count, then the units, then the data. Any input decodes or
// throws SyntaxError or UnableToConvert; a decoded value flattens back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hj/brx/exception.h"
#include "sarn/qdstatic/kr_variant_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t units = (data[0] | (data[1] << 8)) % 64;
  if (units * 2 > size - 2) units = (size - 2) / 2;
  std::vector<uint16_t> descriptor(units);
  if (units > 0) std::memcpy(descriptor.data(), data + 2, units * 2);
  const uint8_t* body = data + 2 + units * 2;
  const uint8_t* end = data + size;
  try {
    const VarData value = KRVariantToVarData(descriptor.data(), descriptor.data() + units, body,
                                             end, (size & 1) != 0);
    VarData flat(value);
    flat.ChangeType(VarData::kKRVariant);
    if (flat.Kind() != VarData::kKRVariant) std::abort();
  } catch (const hj::brx::exception::SyntaxError&) {
  } catch (const hj::brx::exception::UnableToConvert&) {
  }
  return 0;
}
