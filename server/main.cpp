#include <cstdio>
int main() { std::puts("tarvik-server: not built yet"); return 1; }
