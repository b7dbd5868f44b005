#include "core/run.h"

int main() {
  velto::run();
  return 0;
}
