#include "sim.h"

namespace kestrova {

void read_json(json::Reader& r, const json::Value& v, Plan& plan) {
  if (v.kind == json::Value::Kind::Array)
    r.read_tuple(v, plan);
  else if (v.kind == json::Value::Kind::Object)
    r.read_object(v, plan);
  else
    r.fail_type(v, "a plan object or array");
}

} // namespace kestrova
