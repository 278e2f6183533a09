// Program entry: hands over to the application unit.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
