#include "operator/motion_api.h"

#include <tuple>

namespace ro730::op {
namespace {

// A callable of the export's signature that answers ERROR_GENERIC_FAILURE.
template <class Signature>
struct Failing;

template <class R, class... Args>
struct Failing<R(Args...)> {
  static std::function<R(Args...)> Make() {
    return [](Args...) -> R { return static_cast<R>(ERROR_GENERIC_FAILURE); };
  }
};

}  // namespace

MotionApi::MotionApi() {
#define RO730_OP_API_FAIL(ordinal, name, returnType, parameters) name = Failing<returnType parameters>::Make();
  RO730_EXPORT_LIST(RO730_OP_API_FAIL)
#undef RO730_OP_API_FAIL
}

}  // namespace ro730::op
