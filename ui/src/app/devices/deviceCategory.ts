// The analytics category of a chosen device name.
export type DeviceCategory = 'default' | 'airpods' | 'bluetooth' | 'wired';

const BLUETOOTH_MARKS = ['airpods', 'bluetooth', 'wireless', 'wh-', 'bt '];

export const isBluetoothName = (name: string) => BLUETOOTH_MARKS.some((mark) => name.toLowerCase().includes(mark));

export function deviceCategory(choice: string): DeviceCategory {
  if (choice === 'default') return 'default';
  const lower = choice.toLowerCase();
  if (lower.includes('airpods')) return 'airpods';
  return isBluetoothName(choice) ? 'bluetooth' : 'wired';
}
