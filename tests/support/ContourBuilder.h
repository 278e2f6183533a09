// A contour built straight from its elements, as the tests and benchmarks set up their jobs
// without reading a drawing.
#pragma once
#include <vector>

#include "model/KestraneTool.h"
#include "model/KestraneVar.h"

namespace kestrane::testsupport {

// A contour of the elements in order, put at the front of `texthead`, with its box, its type and
// its process.
inline textptr contour_of(const std::vector<chaindata>& elements, int ctype, processtype process) {
  add_text_ptr(texthead, textdata{});
  textptr t = texthead;
  for (const chaindata& d : elements) {
    add_element2(t->data.chain, d);
    update_detail_data(t, t->data.chain->prev->data);
  }
  t->ctype = ctype;
  t->process = process;
  return t;
}

}  // namespace kestrane::testsupport
