#!/usr/bin/perl
# Reference Soundex codes (the variant with the H and W rule) for the words of
# the German fortune texts that are written in ASCII letters alone.
# Usage: soundex_oracle.pl FORTUNES_DIR OUTPUT_FILE
use strict;
use warnings;
use Text::Soundex qw(soundex_nara);

my ($dir, $output) = @ARGV;
my %words;
opendir(my $folder, $dir) or die "cannot read $dir: $!";
for my $name (sort readdir $folder) {
    my $path = "$dir/$name";
    next if $name =~ /\.(dat|u8)$/ || !-f $path;
    open(my $in, '<:raw', $path) or die "cannot read $path: $!";
    while (my $line = <$in>) {
        # Only words of ASCII letters: the bytes around them must not be letters of another code page.
        while ($line =~ /(?<![\x80-\xFFA-Za-z])([A-Za-z]+)(?![\x80-\xFFA-Za-z])/g) { $words{$1} = 1; }
    }
    close $in;
}
closedir $folder;
open(my $out, '>', $output) or die "cannot write $output: $!";
print $out "$_ ", soundex_nara($_), "\n" for sort keys %words;
close $out;
