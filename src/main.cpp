// Placeholder entry point until the run is wired together.
int main() { return 0; }
