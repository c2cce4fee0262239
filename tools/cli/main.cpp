// korvel-cli: filled in by the command-line tool's sources.
int main() { return 2; }
