// Test hook: makes a component operation of this layer fail on purpose, so that callers' handling of DomError
// can be exercised. Not for production use.
//
// FailAfter(n): the next n operations succeed, the one after them throws DomError, and then the hook disarms.
// Counted operations: Document construction and every query of Document and Node (loading is not counted).
// ClearFault() disarms the hook. The counter is process-wide and atomic.

#ifndef RO730_PLATFORM_XML_FAULT_INJECTION_H_
#define RO730_PLATFORM_XML_FAULT_INJECTION_H_

namespace ro730::xml::testing {

void FailAfter(int operations);
void ClearFault();

}  // namespace ro730::xml::testing

#endif  // RO730_PLATFORM_XML_FAULT_INJECTION_H_
