# Draws the README's figure. From the project's root: gnuplot docs/convergence.gnuplot
set terminal svg size 900,560 font "sans,12" background "white"
set output "docs/convergence.svg"
set table $frames
plot "< scripts/demo --every-frame" using 2:3:7:10:11:12:13 with table
unset table

set multiplot layout 3,1
set lmargin 10
set rmargin 3
set grid ytics
set autoscale xfix
set key horizontal right top opaque
set style line 1 linecolor "#999999" linewidth 2 dashtype 2
set style line 2 linecolor "#1f6fb5" linewidth 2

set ylabel "mean level"
set yrange [0:255]
set ytics 64
plot $frames using 1:3 with lines linestyle 2 title "exposure, while the light jumps between 15 and 12000 lux"

set ylabel "kelvin"
set yrange [2000:8000]
set ytics 2000
plot $frames using 1:4 with steps linestyle 1 title "true", \
     $frames using 1:5 with lines linestyle 2 title "white balance"

set xlabel "frame"
set ylabel "millimetres"
set logscale y
set yrange [70:20000]
set ytics 10
plot $frames using 1:6 with steps linestyle 1 title "true", \
     $frames using 1:7 with lines linestyle 2 title "focus"
unset multiplot
